#include "skins/modern/UpdateDialog.h"

#include "l10n/L10n.h"
#include "skins/OverlayHost.h"
#include "skins/Sync.h"
#include "skins/TextView.h"
#include "skins/UpdateDialogContent.h"
#include "skins/UpdateText.h"
#include "skins/modern/Box.h"
#include "skins/modern/DialogButton.h"
#include "skins/modern/DialogFrame.h"
#include "skins/modern/Palette.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/Theme.h"
#include "skins/modern/UpdateProgress.h"
#include "update/Updates.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace modern {

UpdateDialog::UpdateDialog(Updates& updates, QWidget* parent)
    : QWidget(parent), updates_(updates), message_(new TextView(sora(14, 400, Palette::softText), 0)),
      progress_(new UpdateProgress), notesBlock_(new QWidget), notesHeading_(new TextView(label())),
      notes_(new TextView(sora(13, 400, Palette::softText), 0)),
      dismiss_(new DialogButton(DialogButton::Kind::plain,
                                [this] {
                                    if (OverlayHost* host = OverlayHost::of(this)) {
                                        host->finish();
                                    }
                                })),
      action_(new DialogButton(DialogButton::Kind::primary, [this] { runUpdateAction(updates_); })) {
    TextStyle messageStyle = sora(14, 400, Palette::softText);
    messageStyle.height = 1.5;
    message_->setStyle(messageStyle);
    TextStyle notesStyle = sora(13, 400, Palette::softText);
    notesStyle.height = 1.55;
    notes_->setStyle(notesStyle);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(message_);
    column->addWidget(progress_);
    auto* notesColumn = new QVBoxLayout(notesBlock_);
    notesColumn->setContentsMargins(0, 4, 0, 0);
    notesColumn->setSpacing(8);
    notesColumn->addWidget(notesHeading_);
    auto* box = new Box(Palette::well, Palette::dimBorder, 14.0);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 12, 6, 12);
    auto* scroller = new QScrollArea;
    auto* inner = new QWidget;
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(0, 0, 8, 0);
    innerColumn->addWidget(notes_);
    innerColumn->addStretch(1);
    styleScrollColumn(*scroller, inner);
    boxColumn->addWidget(scroller);
    box->setMaximumHeight(240);
    notesColumn->addWidget(box);
    column->addWidget(notesBlock_);

    frame_ = new DialogFrame(420, body, {dismiss_, action_});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    connect(&updates, &Updates::changed, this, [this] { sync(); });
    sync();
}

QString UpdateDialog::title() const {
    return updateTitle(l10n(this), updates_);
}

void UpdateDialog::sync() {
    if (parentWidget() == nullptr) {
        return;
    }
    const UpdateDialogContent content = UpdateDialogContent::of(l10n(this), updates_);
    frame_->setTitle(content.title);
    message_->setText(content.message);
    TextStyle messageStyle = message_->style();
    messageStyle.color = content.failed ? Palette::errorText : Palette::softText;
    message_->setStyle(messageStyle);
    bool changed = syncVisible(progress_, content.busy);
    progress_->setFraction(content.fraction);
    changed |= syncVisible(notesBlock_, !content.notes.isEmpty());
    notesHeading_->setText(l10n(this).whatsNewHeading());
    notes_->setText(content.notes);
    changed |= syncVisible(dismiss_, content.dismiss.has_value());
    changed |= syncVisible(action_, content.action.has_value());
    dismiss_->setLabel(content.dismiss.value_or(QString()));
    action_->setLabel(content.action.value_or(QString()));
    if (changed) {
        frame_->refit();
    }
}

void showUpdates(QWidget* context, Updates& updates, bool check) {
    if (check) {
        updates.check(true);
    }
    auto* dialog = new UpdateDialog(updates);
    OverlayHost::open(context, dialog, {});
    dialog->sync();
    dialog->frame()->refit();
}

void announceUpdate(QWidget* context, Updates* updates) {
    ::announceUpdate(context, updates, [](QWidget* shown, Updates& found) { showUpdates(shown, found); });
}

} // namespace modern
