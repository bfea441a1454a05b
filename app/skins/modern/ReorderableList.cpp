#include "skins/modern/ReorderableList.h"

#include "l10n/L10n.h"
#include "skins/modern/EntryDelegate.h"
#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/Theme.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace modern {

ReorderableList::ReorderableList(bool expand, Tap tap, Menu menu, Move move, QWidget* parent)
    : QListView(parent), expand_(expand), tap_(std::move(tap)), menuEntries_(std::move(menu)), move_(std::move(move)) {
    setModel(&model_);
    setItemDelegate(new EntryDelegate(this));
    styleList(*this);
    setUniformItemSizes(true);
    if (!expand_) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    tipTimer_.setSingleShot(true);
    tipTimer_.setInterval(800);
    connect(&tipTimer_, &QTimer::timeout, this, [this] { showTip(); });
}

void ReorderableList::rowsChanged() {
    if (!expand_) {
        setFixedHeight(model_.rowCount() * EntryDelegate::rowHeight);
    }
}

QSize ReorderableList::sizeHint() const {
    return {300, expand_ ? 400 : model_.rowCount() * EntryDelegate::rowHeight};
}

ReorderableList::Zone ReorderableList::zoneAt(const QPoint& point, int* row) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        return Zone::none;
    }
    *row = index.row();
    const QRect rect = visualRect(index);
    if (EntryDelegate::handleRect(rect).contains(point)) {
        return Zone::handle;
    }
    if (EntryDelegate::moreRect(rect).contains(point)) {
        return Zone::more;
    }
    return Zone::row;
}

int ReorderableList::dropIndex(int y) const {
    const int count = model_.rowCount();
    if (count == 0) {
        return 0;
    }
    const int contentY = y + verticalOffset();
    return std::clamp(contentY / EntryDelegate::rowHeight, 0, count - 1);
}

void ReorderableList::mousePressEvent(QMouseEvent* event) {
    tipTimer_.stop();
    int row = -1;
    const Zone zone = event->button() == Qt::LeftButton ? zoneAt(event->position().toPoint(), &row) : Zone::none;
    pressedZone_ = zone;
    pressedRow_ = zone == Zone::none ? std::nullopt : std::optional<int>(row);
    if (zone == Zone::handle) {
        dragFrom_ = row;
        const QRect rect = visualRect(model_.index(row));
        dragOffset_ = event->position().toPoint().y() - rect.top();
        dragY_ = rect.top();
        viewport()->setCursor(Qt::ClosedHandCursor);
        viewport()->update();
    }
    event->accept();
}

void ReorderableList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (dragFrom_) {
        dragY_ = point.y() - dragOffset_;
        viewport()->update();
        event->accept();
        return;
    }
    int row = -1;
    const Zone zone = zoneAt(point, &row);
    viewport()->setCursor(zone == Zone::handle ? Qt::OpenHandCursor : Qt::ArrowCursor);
    if (zone != tipZone_) {
        tipZone_ = zone;
        QToolTip::hideText();
        if (zone == Zone::handle || zone == Zone::more) {
            tipTimer_.start();
        } else {
            tipTimer_.stop();
        }
    }
    tipPoint_ = point;
    QListView::mouseMoveEvent(event);
}

void ReorderableList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (dragFrom_) {
        const int from = *dragFrom_;
        const int to = dropIndex(dragY_ + EntryDelegate::rowHeight / 2);
        dragFrom_.reset();
        viewport()->setCursor(Qt::OpenHandCursor);
        viewport()->update();
        if (to != from) {
            move_(from, to);
        }
        event->accept();
        return;
    }
    int row = -1;
    const Zone zone = zoneAt(point, &row);
    if (pressedRow_ && row == *pressedRow_ && zone == pressedZone_) {
        if (zone == Zone::row) {
            tap_(row);
        } else if (zone == Zone::more) {
            delete menu_;
            menu_ = makeMenu(menuEntries_(row), this);
            menu_->setAttribute(Qt::WA_DeleteOnClose);
            const QRect more = EntryDelegate::moreRect(visualRect(model_.index(row)));
            menu_->popup(viewport()->mapToGlobal(more.bottomLeft()));
        }
    }
    pressedRow_.reset();
    event->accept();
}

void ReorderableList::leaveEvent(QEvent* event) {
    tipTimer_.stop();
    tipZone_ = Zone::none;
    QListView::leaveEvent(event);
}

void ReorderableList::showTip() {
    const AppLocalizations& texts = l10n(this);
    const QString tip = tipZone_ == Zone::handle ? texts.dragToMove() : texts.more();
    QToolTip::showText(viewport()->mapToGlobal(tipPoint_), tip, viewport());
}

void ReorderableList::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (!dragFrom_ || *dragFrom_ >= model_.rowCount()) {
        return;
    }
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // The row's place stays empty while the row is lifted.
    const QRect place = visualRect(model_.index(*dragFrom_));
    paintBox(painter, QRectF(place).adjusted(0, 2, 0, -2), 14.0, Palette::well, Palette::dimBorder);
    const QRect lifted(0, dragY_, viewport()->width(), EntryDelegate::rowHeight);
    for (int i = 3; i > 0; --i) {
        paintBox(painter, QRectF(lifted).adjusted(-i, 2 - i + 3, i, i + 1), 14.0 + i, QColor(0, 0, 0, 40));
    }
    paintBox(painter, QRectF(lifted).adjusted(0, 2, 0, -2), 14.0, Palette::raised, Palette::border);
    EntryRow row = model_.row(*dragFrom_);
    EntryDelegate::paintRow(painter, lifted, row, false);
}

} // namespace modern
