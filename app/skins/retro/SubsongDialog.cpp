#include "SubsongDialog.h"

#include "DialogButton.h"
#include "DialogFrame.h"
#include "RadioRow.h"
#include "TextField.h"
#include "TextStyles.h"

#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/OverlayHost.h"
#include "skins/TextView.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace retro {

SubsongDialog::SubsongDialog(const AppLocalizations& texts, const Track& track, const Durations& durations,
                             SubsongDone done, QWidget* parent)
    : QWidget(parent), done_(std::move(done)) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const SubsongOption& choice : subsongOptions(texts, track, durations)) {
        auto* option = new RadioRow([this, subsong = choice.subsong] { finish(SubsongChoice{subsong}); },
                                    RadioRow::Kind::option);
        option->setLabel(choice.label);
        // The whole file's detail is written in capitals.
        option->setDetail(choice.subsong ? choice.detail : choice.detail.toUpper());
        option->setSelected(choice.selected);
        column->addWidget(option);
        options_.push_back(option);
    }

    // With the count known Cancel is the only button, and the primary one.
    auto* cancel = new DialogButton(texts.cancel(), [this] { finish(std::nullopt); }, durations.has_value());
    std::vector<QWidget*> actions{cancel};
    if (!durations) {
        auto* unknown = new TextView(pixel(15, palette::ink, 1.35), 0);
        unknown->setText(texts.subsongCountUnknown());
        column->addSpacing(10);
        column->addWidget(unknown);
        column->addSpacing(10);
        field_ = new TextField(vt(26));
        field_->setHint(texts.subsongHint());
        field_->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
        field_->edit()->setText(track.subsong ? QString::number(*track.subsong + 1) : QString());
        connect(field_->edit(), &QLineEdit::returnPressed, this, &SubsongDialog::submitNumber);
        column->addWidget(field_);
        setFocusProxy(field_);
        actions.push_back(new DialogButton(texts.choose(), [this] { submitNumber(); }, true));
    }
    auto* frame = new DialogFrame(440, body, actions);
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

} // namespace retro
