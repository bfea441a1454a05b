#include "skins/modern/SubsongDialog.h"

#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/OverlayHost.h"
#include "skins/TextView.h"
#include "skins/modern/DialogButton.h"
#include "skins/modern/DialogFrame.h"
#include "skins/modern/Palette.h"
#include "skins/modern/RadioOption.h"
#include "skins/modern/TextField.h"
#include "skins/modern/TextStyles.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace modern {

SubsongDialog::SubsongDialog(const AppLocalizations& texts, const Track& track, const Durations& durations,
                             SubsongDone done, QWidget* parent)
    : QWidget(parent), done_(std::move(done)) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const SubsongOption& choice : subsongOptions(texts, track, durations)) {
        auto* option = new RadioOption([this, subsong = choice.subsong] { finish(SubsongChoice{subsong}); }, true);
        option->setLabel(choice.label);
        option->setDetail(choice.detail);
        option->setOptionSelected(choice.selected);
        column->addWidget(option);
        options_.push_back(option);
    }

    std::vector<QWidget*> actions;
    auto* cancel = new DialogButton(DialogButton::Kind::plain, [this] { finish(std::nullopt); });
    cancel->setLabel(texts.cancel());
    actions.push_back(cancel);
    if (!durations) {
        auto* unknown = new TextView(sora(14, 400, Palette::softText), 0);
        unknown->setText(texts.subsongCountUnknown());
        column->addSpacing(12);
        column->addWidget(unknown);
        column->addSpacing(12);
        field_ = new TextField;
        field_->setHint(texts.subsongHint());
        field_->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
        field_->edit()->setText(track.subsong ? QString::number(*track.subsong + 1) : QString());
        connect(field_->edit(), &QLineEdit::returnPressed, this, &SubsongDialog::submitNumber);
        column->addWidget(field_);
        setFocusProxy(field_);
        auto* choose = new DialogButton(DialogButton::Kind::primary, [this] { submitNumber(); });
        choose->setLabel(texts.choose());
        actions.push_back(choose);
    }
    auto* frame = new DialogFrame(420, body, actions);
    frame->setTitle(track.fileName());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

void SubsongDialog::submitNumber() {
    if (field_ == nullptr) {
        return;
    }
    if (const std::optional<int> subsong = typedSubsong(field_->edit()->text())) {
        finish(SubsongChoice{subsong});
    }
}

void SubsongDialog::finish(std::optional<SubsongChoice> choice) {
    answerFromOverlay(this, done_, std::move(choice));
}

void openSubsongDialog(QWidget* context, const Track& track, const SubsongDialog::Durations& durations,
                       SubsongDone done) {
    askInOverlay<std::optional<SubsongChoice>>(context, std::move(done), std::nullopt, [&](SubsongDone answer) {
        return new SubsongDialog(l10n(context), track, durations, std::move(answer));
    });
}

} // namespace modern
