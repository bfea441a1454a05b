#include "skins/modern/LibraryList.h"

#include "skins/modern/Theme.h"

#include <QMouseEvent>
#include <QScrollBar>

namespace modern {

LibraryList::LibraryList(bool playlists, Pressed pressed, QWidget* parent)
    : QListView(parent), delegate_(playlists), pressed_(std::move(pressed)) {
    setModel(&model_);
    setItemDelegate(&delegate_);
    styleList(*this);
}

QRect LibraryList::partRect(int row, Part part) const {
    const QRect rect = visualRect(model_.index(row));
    const LibraryDelegate::Zones zones = delegate_.zones(rect, model_.row(row));
    switch (part) {
    case Part::pill:
        return zones.pill;
    case Part::add:
        return zones.add;
    case Part::playlist:
        return zones.playlist;
    case Part::row:
        break;
    }
    return rect;
}

int LibraryList::contentLeft() const {
    const QScrollBar* bar = verticalScrollBar();
    return bar->maximum() - bar->value();
}

std::optional<std::pair<int, LibraryList::Part>> LibraryList::hit(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        return std::nullopt;
    }
    const int row = index.row();
    for (Part part : {Part::pill, Part::add, Part::playlist}) {
        const QRect zone = partRect(row, part);
        if (!zone.isEmpty() && zone.contains(point)) {
            return std::make_pair(row, part);
        }
    }
    return std::make_pair(row, Part::row);
}

void LibraryList::mousePressEvent(QMouseEvent* event) {
    press_ = event->button() == Qt::LeftButton ? hit(event->position().toPoint()) : std::nullopt;
    event->accept();
}

void LibraryList::mouseReleaseEvent(QMouseEvent* event) {
    const auto released = hit(event->position().toPoint());
    if (press_ && released == press_) {
        const auto [row, part] = *press_;
        const QRect zone = partRect(row, part);
        pressed_(row, part, viewport()->mapToGlobal(zone.bottomLeft()));
    }
    press_.reset();
    event->accept();
}

void LibraryList::mouseMoveEvent(QMouseEvent* event) {
    const auto over = hit(event->position().toPoint());
    viewport()->setCursor(over && over->second != Part::row ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

} // namespace modern
