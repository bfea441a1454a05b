#include "LibraryList.h"

#include "HoverTip.h"
#include "Scrollbar.h"
#include "Theme.h"

namespace retro {

LibraryList::LibraryList(Pressed pressed, Tip tip, QWidget* parent)
    : TapListView(std::move(pressed), {Part::arrow, Part::add, Part::playlist}, parent) {
    setModel(&model_);
    setItemDelegate(&delegate_);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setPalette(theme());
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    scrollbar(*this);
    new HoverTip(viewport(), 700, [this, tip = std::move(tip)](QPoint at) {
        const auto over = hit(at);
        return over && over->second != Part::row ? tip(over->first, over->second) : QString();
    });
}

QRect LibraryList::partRect(int row, Part part) const {
    const QRect rect = visualRect(model_.index(row));
    const LibraryDelegate::Zones zones = delegate_.zones(rect, model_.row(row));
    switch (part) {
    case Part::arrow:
        return zones.arrow;
    case Part::add:
        return zones.add;
    case Part::playlist:
        return zones.playlist;
    case Part::row:
        break;
    }
    return rect;
}

void LibraryList::hover(const std::optional<std::pair<int, Part>>& over) {
    const bool more = over && model_.row(over->first).kind == LibraryRow::Kind::more;
    viewport()->setCursor(over && !more ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const int row = over && over->second != Part::row ? over->first : -1;
    if (delegate_.setHovered(row, over ? over->second : Part::row)) {
        viewport()->update();
    }
}

void LibraryList::mouseMoveEvent(QMouseEvent* event) {
    hover(hit(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

void LibraryList::leaveEvent(QEvent* event) {
    hover(std::nullopt);
    QListView::leaveEvent(event);
}

} // namespace retro
