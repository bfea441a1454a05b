#pragma once

#include <QWidget>

class PlayerController;
class TextView;

namespace retro {

class CheckRow;
class DialogButton;
class DialogFrame;
class RadioRow;
class UpdateProgress;

// Exports the current track. Before the export: WAV or, when the engine can encode it, MP3, and
// whether to keep the Vividtone amount and the channel changes heard now; then the progress with a
// cancel button; then how it ended. Only its own buttons close it; closing forgets the ended export.
// It follows every notification of the controller.
class ExportDialog : public QWidget {
    Q_OBJECT

public:
    explicit ExportDialog(PlayerController& controller, QWidget* parent = nullptr);

    void sync();
    DialogFrame* frame() const { return frame_; }
    bool mp3() const { return mp3_; }

    TextView* name() const { return name_; }
    RadioRow* wavOption() const { return wav_; }
    RadioRow* mp3Option() const { return mp3Option_; }
    CheckRow* vividtoneOption() const { return vividtone_; }
    CheckRow* channelsOption() const { return channels_; }
    TextView* progressText() const { return progressText_; }
    UpdateProgress* progress() const { return progress_; }
    TextView* outcome() const { return outcome_; }
    DialogButton* cancelButton() const { return cancel_; }
    DialogButton* exportButton() const { return export_; }
    DialogButton* stopButton() const { return stop_; }
    DialogButton* doneButton() const { return done_; }

private:
    void close();

    PlayerController& controller_;
    bool mp3_;
    bool withVividtone_ = true;
    bool withChannels_ = true;
    DialogFrame* frame_;
    TextView* name_;
    QWidget* choices_;
    TextView* formatHeading_;
    RadioRow* wav_;
    RadioRow* mp3Option_;
    CheckRow* vividtone_;
    CheckRow* channels_;
    QWidget* running_;
    TextView* progressText_;
    UpdateProgress* progress_;
    TextView* outcome_;
    DialogButton* cancel_;
    DialogButton* export_;
    DialogButton* stop_;
    DialogButton* done_;
};

// Opens the export dialog for the controller; a tap outside does not close it.
void showExport(QWidget* context, PlayerController& controller);

} // namespace retro
