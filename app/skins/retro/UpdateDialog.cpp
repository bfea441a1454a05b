#include "UpdateDialog.h"

#include "Box.h"
#include "DialogButton.h"
#include "DialogFrame.h"
#include "MascotPainter.h"
#include "PainterView.h"
#include "Scrollbar.h"
#include "TextStyles.h"
#include "UpdateProgress.h"

#include "l10n/L10n.h"
#include "skins/FittingScrollArea.h"
#include "skins/OverlayHost.h"
#include "skins/Sync.h"
#include "skins/TextView.h"
#include "skins/UpdateDialogContent.h"
#include "skins/UpdateText.h"
#include "update/Updates.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace retro {

UpdateDialog::UpdateDialog(Updates& updates, QWidget* parent)
    : QWidget(parent), updates_(updates), message_(new TextView(pixel(16, palette::ink, 1.4), 0)),
      progress_(new UpdateProgress), notesBlock_(new QWidget), notesHeading_(new TextView(silk(12))),
      notes_(new TextView(pixel(15, palette::ink, 1.4), 0)), dismiss_(new DialogButton(
                                                                 QString(),
                                                                 [this] {
                                                                     if (OverlayHost* host = OverlayHost::of(this)) {
                                                                         host->finish();
                                                                     }
                                                                 },
                                                                 false)),
      action_(new DialogButton(QString(), [this] { runUpdateAction(updates_); }, true)) {
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* mascot = new PainterView(std::make_unique<MascotPainter>());
    mascot->setFixedSize(48, 48);
    row->addWidget(mascot, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    column->addWidget(message_);
    column->addWidget(progress_);
    auto* notesColumn = new QVBoxLayout(notesBlock_);
    notesColumn->setContentsMargins(0, 2, 0, 0);
    notesColumn->setSpacing(8);
    notesColumn->addWidget(notesHeading_);
    auto* box = new Box(0);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(10, 8, 10, 8);
    innerColumn->addWidget(notes_);
    auto* scroller = new FittingScrollArea(inner);
    scroller->setVerticalScrollBar(new Scrollbar(Qt::Vertical));
    boxColumn->addWidget(scroller);
    box->setMaximumHeight(220);
    notesColumn->addWidget(box);
    column->addWidget(notesBlock_);
    row->addLayout(column, 1);

    frame_ = new DialogFrame(440, body, {dismiss_, action_});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    connect(&updates, &Updates::changed, this, [this] { sync(); });
    sync();
}

QString UpdateDialog::title() const {
    return frame_->title();
}

void UpdateDialog::sync() {
    if (parentWidget() == nullptr) {
        return;
    }
    const UpdateDialogContent content = UpdateDialogContent::of(l10n(this), updates_);
    frame_->setTitle(content.title);
    message_->setText(content.message);
    bool changed = syncVisible(progress_, content.busy);
    progress_->setFraction(content.fraction);
    changed |= syncVisible(notesBlock_, !content.notes.isEmpty());
    notesHeading_->setText(l10n(this).whatsNewHeading());
    notes_->setText(content.notes);
    changed |= syncVisible(dismiss_, content.dismiss.has_value());
    changed |= syncVisible(action_, content.action.has_value());
    dismiss_->setLabel(content.dismiss.value_or(QString()));
    action_->setLabel(content.action.value_or(QString()));
    // Alone, the dismiss button is the main one.
    if (dismiss_->primary() == content.action.has_value()) {
        dismiss_->setPrimary(!content.action.has_value());
        changed = true;
    }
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

} // namespace retro
