#pragma once

#include "l10n/AppLocalizations.h"

#include <QWidget>

#include <functional>

namespace retro {

class DialogButton;

// A yes or no question: Cancel, drawn primary, and the confirming action as a plain button.
class ConfirmDialog : public QWidget {
    Q_OBJECT

public:
    using Done = std::function<void(bool)>;

    ConfirmDialog(const AppLocalizations& texts, const QString& confirmLabel, const QString& text, const QString& title,
                  Done done, QWidget* parent = nullptr);

    DialogButton* cancelButton() const { return cancel_; }
    DialogButton* confirmButton() const { return confirm_; }

private:
    void finish(bool confirmed);

    DialogButton* cancel_;
    DialogButton* confirm_;
    Done done_;
};

// Completes with true only when the confirming button closed the dialog.
void confirm(QWidget* context, const QString& confirmLabel, const QString& text, const QString& title,
             ConfirmDialog::Done done);

} // namespace retro
