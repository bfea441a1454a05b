#include "skins/modern/LibraryList.h"

#include "skins/modern/Theme.h"

namespace modern {

LibraryList::LibraryList(bool playlists, Pressed pressed, QWidget* parent)
    : TapListView(std::move(pressed), {Part::pill, Part::add, Part::playlist}, parent), delegate_(playlists) {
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

void LibraryList::mouseMoveEvent(QMouseEvent* event) {
    const auto over = hit(event->position().toPoint());
    viewport()->setCursor(over && over->second != Part::row ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

} // namespace modern
