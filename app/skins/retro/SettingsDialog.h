#pragma once

#include <QWidget>

#include <vector>

class AppLocalizations;
class PlayerController;
class TextView;

namespace retro {

class CheckRow;
class DialogButton;
class DialogFrame;
class PopUpMenu;
class RadioRow;

// The settings: the language, the tray's mini player (where the desktop has a tray), the Roland
// modules' ROM folder and Sound Canvas (when the engine has the modules) and the SoundFont for MIDI
// (when the engine plays MIDI on one), divided by ink rules. Each choice applies at once; the dialog
// follows every notification of the controller and retranslates while open.
class SettingsDialog : public QWidget {
    Q_OBJECT

public:
    explicit SettingsDialog(PlayerController& controller, QWidget* parent = nullptr);

    void sync();
    DialogFrame* frame() const { return frame_; }

    PopUpMenu* languageMenu() const { return language_; }
    QWidget* miniPlayerSection() const { return miniSection_; }
    CheckRow* miniPlayerOption() const { return miniOption_; }
    QWidget* rolandSection() const { return rolandSection_; }
    TextView* romFolder() const { return romFolder_; }
    DialogButton* romFolderButton() const { return chooseRoms_; }
    TextView* rolandSummary() const { return summary_; }
    QWidget* soundCanvasBlock() const { return canvasBlock_; }
    // The automatic row first, then one per Sound Canvas.
    const std::vector<RadioRow*>& canvasRows() const { return canvasRows_; }
    QWidget* soundFontSection() const { return soundFontSection_; }
    RadioRow* includedOption() const { return included_; }
    RadioRow* customOption() const { return custom_; }
    RadioRow* fmOption() const { return fm_; }
    DialogButton* doneButton() const { return done_; }

private:
    void syncRoland(const AppLocalizations& texts);
    void syncSoundFont(const AppLocalizations& texts);

    PlayerController& controller_;
    DialogFrame* frame_;
    TextView* languageLabel_;
    PopUpMenu* language_;
    QWidget* miniRule_;
    QWidget* miniSection_;
    TextView* miniHeading_;
    CheckRow* miniOption_;
    TextView* miniNote_;
    QWidget* rolandRule_;
    QWidget* rolandSection_;
    TextView* rolandHeading_;
    TextView* rolandIntro_;
    TextView* romFolder_;
    DialogButton* chooseRoms_;
    TextView* summary_;
    QWidget* canvasBlock_;
    TextView* canvasHeading_;
    QWidget* canvasList_;
    std::vector<RadioRow*> canvasRows_;
    std::vector<QString> canvasValues_;
    TextView* canvasNote_;
    QWidget* soundFontRule_;
    QWidget* soundFontSection_;
    TextView* soundFontHeading_;
    TextView* soundFontIntro_;
    RadioRow* included_;
    RadioRow* custom_;
    DialogButton* chooseSoundFont_;
    RadioRow* fm_;
    DialogButton* done_;
};

// Opens the settings dialog for the controller; a tap outside closes it.
void showSettings(QWidget* context, PlayerController& controller);

} // namespace retro
