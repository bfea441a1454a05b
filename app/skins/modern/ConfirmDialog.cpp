#include "skins/modern/ConfirmDialog.h"

#include "l10n/L10n.h"
#include "skins/OverlayHost.h"
#include "skins/TextView.h"
#include "skins/modern/DialogButton.h"
#include "skins/modern/DialogFrame.h"
#include "skins/modern/Palette.h"
#include "skins/modern/TextStyles.h"

#include <QVBoxLayout>

namespace modern {

ConfirmDialog::ConfirmDialog(const AppLocalizations& texts, const QString& confirmLabel, const QString& text,
                             const QString& title, Done done, QWidget* parent)
    : QWidget(parent), cancel_(new DialogButton(DialogButton::Kind::plain, [this] { finish(false); })),
      confirm_(new DialogButton(DialogButton::Kind::danger, [this] { finish(true); })), done_(std::move(done)) {
    auto* body = new TextView(sora(14, 400, Palette::softText), 0);
    body->setText(text);
    cancel_->setLabel(texts.cancel());
    confirm_->setLabel(confirmLabel);
    auto* frame = new DialogFrame(420, body, {cancel_, confirm_});
    frame->setTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

void ConfirmDialog::finish(bool confirmed) {
    answerFromOverlay(this, done_, confirmed);
}

void confirm(QWidget* context, const QString& confirmLabel, const QString& text, const QString& title,
             ConfirmDialog::Done done) {
    askInOverlay<bool>(context, std::move(done), false, [&](ConfirmDialog::Done answer) {
        return new ConfirmDialog(l10n(context), confirmLabel, text, title, std::move(answer));
    });
}

} // namespace modern
