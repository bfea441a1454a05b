#include "LibraryDelegate.h"

#include "Icons.h"
#include "LibraryModel.h"
#include "Palette.h"
#include "PixelIconPainter.h"
#include "TextStyles.h"

#include "player/PlayerController.h"

#include <QPainter>

#include <cmath>

namespace retro {

namespace {

constexpr int icon = 16;
constexpr int arrowSlot = 18;
constexpr int square = 12;
constexpr int gap = 8;

void paintIcon(QPainter& painter, const QRect& box, const PixelIconShape& shape, QRgb colour) {
    painter.save();
    painter.translate(box.left() + (box.width() - icon) / 2, box.top() + (box.height() - icon) / 2);
    PixelIconPainter(shape.cells, colour, shape.grid).paint(painter, QSizeF(icon, icon));
    painter.restore();
}

// An icon button's face: ink on paper, or paper on ink when inverted; hovering swaps the two.
void paintButton(QPainter& painter, const QRect& box, const PixelIconShape& shape, bool inverted, bool hovered) {
    const bool inkGround = inverted != hovered;
    painter.fillRect(box, QColor::fromRgba(inkGround ? palette::ink : palette::paper));
    paintIcon(painter, box, shape, inkGround ? palette::paper : palette::ink);
}

} // namespace

LibraryDelegate::LibraryDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

bool LibraryDelegate::setHovered(int row, Part part) {
    const bool changed = row != hoveredRow_ || (row >= 0 && part != hoveredPart_);
    hoveredRow_ = row;
    hoveredPart_ = part;
    return changed;
}

LibraryDelegate::Zones LibraryDelegate::zones(const QRect& rect, const LibraryRow& row) const {
    Zones zones;
    if (row.kind == LibraryRow::Kind::more) {
        zones.text = rect;
        return zones;
    }
    const int end = rect.right() + 1 - right;
    const int top = rect.top();
    const int actions = end - actionsWidth;
    const int middle = top + (rect.height() - button) / 2;
    zones.add = QRect(actions, middle, button, button);
    if (playlists_) {
        zones.playlist = QRect(actions + button, middle, button, button);
    }
    zones.duration = QRect(actions - durationWidth, top, durationWidth, rect.height());
    zones.format = QRect(zones.duration.left() - formatWidth, top, formatWidth, rect.height());
    int x = rect.left() + row.indent + left;
    switch (row.kind) {
    case LibraryRow::Kind::folder:
        zones.leading = QRect(x, top, icon, rect.height());
        break;
    case LibraryRow::Kind::track:
        zones.leading = QRect(x, top, arrowSlot + square, rect.height());
        if (row.hasArrow()) {
            zones.arrow = QRect(x, top + (rect.height() - arrowSlot) / 2, arrowSlot, arrowSlot);
        }
        break;
    case LibraryRow::Kind::subsong:
    case LibraryRow::Kind::more:
        break;
    }
    if (!zones.leading.isEmpty()) {
        x = zones.leading.right() + 1 + gap;
    }
    zones.text = QRect(x, top, std::max(0, zones.format.left() - x), rect.height());
    return zones;
}

void LibraryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const LibraryModel*>(index.model());
    const LibraryRow& row = model->row(index.row());
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect rect = option.rect;
    const bool selected = row.selected;
    const QRgb ink = selected ? palette::paper : palette::ink;
    p.fillRect(rect, QColor::fromRgba(selected ? palette::ink : palette::paper));
    const Zones parts = zones(rect, row);
    if (row.kind == LibraryRow::Kind::more) {
        line(p, parts.text, pixel(15), row.title, Qt::AlignHCenter);
        p.restore();
        return;
    }
    const auto hovered = [&](Part part) { return hoveredRow_ == index.row() && hoveredPart_ == part; };

    if (row.kind == LibraryRow::Kind::folder) {
        paintIcon(p, parts.leading, row.archive ? icons::archive : icons::folder, ink);
    } else if (row.kind == LibraryRow::Kind::track) {
        if (row.hasArrow()) {
            paintIcon(p, parts.arrow, row.expanded ? icons::menuDown : icons::right, ink);
        }
        const QRect mark(parts.leading.left() + arrowSlot, rect.top() + (rect.height() - square) / 2, square, square);
        p.fillRect(mark, QColor::fromRgba(ink));
        p.fillRect(mark.adjusted(2, 2, -2, -2), QColor::fromRgba(row.mark));
    }

    line(p, parts.text, pixel(16, ink), row.title);
    const qreal titleWidth = text_.naturalWidth();
    if (!row.detail.isEmpty() && titleWidth < parts.text.width()) {
        const int x = parts.text.left() + static_cast<int>(std::ceil(titleWidth));
        line(p, QRect(x, rect.top(), parts.text.right() + 1 - x, rect.height()),
             pixel(13, selected ? palette::lightGrey : palette::grey), QStringLiteral("  ") + row.detail);
    }
    line(p, parts.format, pixel(14, ink), row.format);
    if (row.duration) {
        line(p, parts.duration, vt(22, ink), formatTime(row.duration));
    }
    paintButton(p, parts.add, icons::plus, selected, hovered(Part::add));
    if (!parts.playlist.isEmpty()) {
        paintButton(p, parts.playlist, icons::addToPlaylist, selected, hovered(Part::playlist));
    }
    p.restore();
}

void LibraryDelegate::line(QPainter& painter, const QRect& rect, const TextStyle& style, const QString& text,
                           Qt::Alignment alignment) const {
    text_.setStyle(style);
    text_.setAlignment(alignment | Qt::AlignVCenter);
    text_.setText(text);
    text_.paint(painter, QRectF(rect));
}

QSize LibraryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {300, rowHeight};
}

} // namespace retro
