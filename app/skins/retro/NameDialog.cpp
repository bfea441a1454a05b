#include "NameDialog.h"

#include "DialogButton.h"
#include "DialogFrame.h"
#include "TextField.h"
#include "TextStyles.h"

#include "l10n/L10n.h"
#include "skins/OverlayHost.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace retro {

NameDialog::NameDialog(const AppLocalizations& texts, const QString& title, const QString& confirmLabel,
                       const QString& initial, Done done, QWidget* parent)
    : QWidget(parent), field_(new TextField(pixel(17))), done_(std::move(done)) {
    field_->setHint(texts.playlistNameHint());
    field_->edit()->setText(initial);
    field_->edit()->selectAll();
    connect(field_->edit(), &QLineEdit::returnPressed, this, &NameDialog::submit);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(field_);
    auto* cancel = new DialogButton(texts.cancel(), [this] { finish(std::nullopt); }, false);
    auto* confirm = new DialogButton(confirmLabel, [this] { submit(); }, true);
    auto* frame = new DialogFrame(440, body, {cancel, confirm});
    frame->setTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    setFocusProxy(field_);
}

void NameDialog::submit() {
    const QString name = field_->edit()->text().trimmed();
    finish(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
}

void NameDialog::finish(std::optional<QString> name) {
    answerFromOverlay(this, done_, std::move(name));
}

void askName(QWidget* context, const QString& confirmLabel, const QString& title, NameDialog::Done done,
             const QString& initial) {
    askInOverlay<std::optional<QString>>(context, std::move(done), std::nullopt, [&](NameDialog::Done answer) {
        return new NameDialog(l10n(context), title, confirmLabel, initial, std::move(answer));
    });
}

} // namespace retro
