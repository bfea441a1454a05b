#pragma once

#include <QWidget>

class Updates;
class TextView;

namespace modern {

class DialogButton;
class DialogFrame;
class UpdateProgress;

// The update dialog: what the update state says now, a progress bar while busy, the release notes of
// a found update, and the buttons of the stage; the main one leaves the dialog open so that it goes
// on to show the check or the download. It follows every change of the update state.
class UpdateDialog : public QWidget {
    Q_OBJECT

public:
    explicit UpdateDialog(Updates& updates, QWidget* parent = nullptr);

    void sync();

    DialogFrame* frame() const { return frame_; }
    TextView* message() const { return message_; }
    UpdateProgress* progress() const { return progress_; }
    QWidget* notesBlock() const { return notesBlock_; }
    TextView* notes() const { return notes_; }
    DialogButton* dismissButton() const { return dismiss_; }
    DialogButton* actionButton() const { return action_; }
    QString title() const;

private:
    Updates& updates_;
    DialogFrame* frame_;
    TextView* message_;
    UpdateProgress* progress_;
    QWidget* notesBlock_;
    TextView* notesHeading_;
    TextView* notes_;
    DialogButton* dismiss_;
    DialogButton* action_;
};

// Opens the update dialog; with check, a check by hand starts first.
void showUpdates(QWidget* context, Updates& updates, bool check = false);
// Opens the dialog once for an update that a silent check found, after the current build of the
// screen, while the context is still shown.
void announceUpdate(QWidget* context, Updates* updates);

} // namespace modern
