#include "ConfirmDialog.h"

#include "DialogButton.h"
#include "DialogFrame.h"
#include "TextStyles.h"

#include "l10n/L10n.h"
#include "skins/OverlayHost.h"
#include "skins/TextView.h"

#include <QVBoxLayout>

namespace retro {

ConfirmDialog::ConfirmDialog(const AppLocalizations& texts, const QString& confirmLabel, const QString& text,
                             const QString& title, Done done, QWidget* parent)
    : QWidget(parent), cancel_(new DialogButton(texts.cancel(), [this] { finish(false); }, true)),
      confirm_(new DialogButton(confirmLabel, [this] { finish(true); }, false)), done_(std::move(done)) {
    auto* body = new TextView(pixel(16, palette::ink, 1.4), 0);
    body->setText(text);
    auto* frame = new DialogFrame(440, body, {cancel_, confirm_});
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

} // namespace retro
