#pragma once

#include <QWidget>

#include <vector>

class AppLocalizations;
class PlayerController;
class TextView;

namespace modern {

class ChoicePill;
class CheckOption;
class DialogButton;
class DialogFrame;
class RadioOption;
class SmallButton;
class WrapLayout;

// The settings: the language, the tray's miniplayer (where the desktop has a tray), the Roland
// modules' ROM folder and Sound Canvas (when the engine has the modules) and the SoundFont for MIDI
// (when the engine plays MIDI on one). Each choice applies at once; the dialog follows every
// notification of the controller and retranslates while open.
class SettingsDialog : public QWidget {
    Q_OBJECT

public:
    explicit SettingsDialog(PlayerController& controller, QWidget* parent = nullptr);

    void sync();

    // Automatic first, then the languages in the catalogue's order.
    const std::vector<ChoicePill*>& languagePills() const { return languages_; }
    QWidget* miniPlayerSection() const { return miniSection_; }
    CheckOption* miniPlayerOption() const { return miniOption_; }
    QWidget* rolandSection() const { return rolandSection_; }
    TextView* romFolder() const { return romFolder_; }
    SmallButton* romFolderButton() const { return chooseRoms_; }
    TextView* rolandSummary() const { return summary_; }
    QWidget* soundCanvasBlock() const { return canvasBlock_; }
    // The automatic pill first, then one per Sound Canvas.
    const std::vector<ChoicePill*>& canvasPills() const { return canvasPills_; }
    QWidget* soundFontSection() const { return soundFontSection_; }
    RadioOption* includedOption() const { return included_; }
    RadioOption* customOption() const { return custom_; }
    RadioOption* fmOption() const { return fm_; }

private:
    void syncRoland(const AppLocalizations& texts);
    void syncSoundFont(const AppLocalizations& texts);

    PlayerController& controller_;
    DialogFrame* frame_;
    TextView* languageHeading_;
    std::vector<ChoicePill*> languages_;
    QWidget* miniSection_;
    TextView* miniHeading_;
    CheckOption* miniOption_;
    TextView* miniNote_;
    QWidget* rolandSection_;
    TextView* rolandHeading_;
    TextView* rolandIntro_;
    TextView* romFolder_;
    SmallButton* chooseRoms_;
    TextView* summary_;
    QWidget* canvasBlock_;
    TextView* canvasHeading_;
    TextView* canvasNote_;
    WrapLayout* canvasRow_;
    std::vector<ChoicePill*> canvasPills_;
    std::vector<QString> canvasValues_;
    QWidget* soundFontSection_;
    TextView* soundFontHeading_;
    TextView* soundFontIntro_;
    RadioOption* included_;
    RadioOption* custom_;
    RadioOption* fm_;
    DialogButton* done_;
};

} // namespace modern
