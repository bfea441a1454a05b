#include "ReorderableEntries.h"

#include "EntryRow.h"
#include "Palette.h"
#include "Scrollbar.h"
#include "TextStyles.h"

#include "skins/Sync.h"
#include "skins/TextView.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace retro {

namespace {

constexpr int shadow = 3;

// The row on paper in an ink box with a hard shadow, as it follows the pointer.
QPixmap lifted(EntryRow& row) {
    const QPixmap face = row.grab();
    QPixmap image(face.width() + shadow, face.height() + shadow);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRect box(0, 0, face.width(), face.height());
    painter.fillRect(box.translated(shadow, shadow), QColor::fromRgba(palette::ink));
    painter.fillRect(box, QColor::fromRgba(palette::ink));
    painter.drawPixmap(2, 2, face, 2, 2, face.width() - 4, face.height() - 4);
    return image;
}

} // namespace

ReorderableEntries::ReorderableEntries(QWidget* parent)
    : QWidget(parent), empty_(new TextView(pixel(16), 0)), scroll_(new QScrollArea), column_(nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(empty_, 1);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addStretch(1);
    scroll_->setWidget(content);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The scroll area would show the desk below the last row.
    scroll_->viewport()->setBackgroundRole(QPalette::Base);
    scroll_->viewport()->setAutoFillBackground(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollbar(*scroll_);
    layout->addWidget(scroll_, 1);
}

void ReorderableEntries::sync(const AppLocalizations& texts, const std::vector<Track>& entries, const Current& current,
                              const RowSetup& setup, Move move, const QString& emptyText) {
    move_ = std::move(move);
    empty_->setText(emptyText);
    syncVisible(empty_, entries.empty());
    syncVisible(scroll_, !entries.empty());
    // Later: the row may be the one whose menu removed its entry, still running.
    while (rows_.size() > entries.size()) {
        EntryRow* row = rows_.back();
        rows_.pop_back();
        row->hide();
        column_->removeWidget(row);
        row->deleteLater();
    }
    while (rows_.size() < entries.size()) {
        auto* row = new EntryRow;
        const int index = static_cast<int>(rows_.size());
        row->setDrag([this, index](QPoint at, bool finished) { drag(index, at, finished); });
        column_->insertWidget(index, row);
        rows_.push_back(row);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int index = static_cast<int>(i);
        rows_[i]->sync(texts, index, entries[i], current(index));
        setup(*rows_[i], index);
    }
}

void ReorderableEntries::toTop() {
    scroll_->verticalScrollBar()->setValue(0);
}

int ReorderableEntries::indexAt(QPoint global) const {
    const QWidget* content = scroll_->widget();
    const int y = content->mapFromGlobal(global).y();
    return std::clamp(y / EntryRow::rowHeight, 0, rowCount() - 1);
}

void ReorderableEntries::drag(int from, QPoint at, bool finished) {
    if (finished) {
        delete ghost_;
        ghost_ = nullptr;
        const int to = indexAt(at);
        if (to != from && move_) {
            move_(from, to);
        }
        return;
    }
    if (!ghost_) {
        ghost_ = new QLabel(scroll_->viewport());
        ghost_->setPixmap(lifted(*rows_.at(from)));
        ghost_->resize(ghost_->pixmap().size());
        ghost_->setAttribute(Qt::WA_TransparentForMouseEvents);
        ghost_->show();
    }
    const int y = scroll_->viewport()->mapFromGlobal(at).y() - EntryRow::rowHeight / 2;
    ghost_->move(0, std::clamp(y, 0, std::max(0, scroll_->viewport()->height() - EntryRow::rowHeight)));
}

} // namespace retro
