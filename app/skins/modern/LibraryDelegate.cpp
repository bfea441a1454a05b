#include "skins/modern/LibraryDelegate.h"

#include "skins/IconFont.h"
#include "skins/modern/LibraryModel.h"
#include "skins/modern/Palette.h"
#include "skins/modern/PlayingBars.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace modern {

namespace {

constexpr int button = 32;
constexpr int gap = 4;
constexpr int durationWidth = 44;
constexpr int indent = 28;
constexpr int markSlot = 24;

TextStyle pillStyle() {
    return sora(12, 500, Palette::softText);
}

} // namespace

LibraryDelegate::LibraryDelegate(bool playlists, QObject* parent)
    : QStyledItemDelegate(parent), playlists_(playlists) {}

LibraryDelegate::Zones LibraryDelegate::zones(const QRect& rect, const LibraryRow& row) const {
    Zones zones;
    if (row.kind == LibraryRow::Kind::more) {
        return zones;
    }
    int right = rect.right() - 8;
    auto take = [&](int width, int height) {
        const QRect zone(right - width + 1, rect.top() + (rect.height() - height) / 2, width, height);
        right -= width + gap;
        return zone;
    };
    if (row.kind == LibraryRow::Kind::folder) {
        zones.chevron = take(24, 24);
    }
    if (playlists_) {
        zones.playlist = take(button, button);
    }
    zones.add = take(button, button);
    if (row.kind != LibraryRow::Kind::folder) {
        zones.duration = take(durationWidth, rect.height());
    }
    if (!row.pill.isEmpty()) {
        const int width =
            static_cast<int>(std::ceil(QFontMetricsF(pillStyle().font()).horizontalAdvance(row.pill))) + 40;
        zones.pill = take(width, 28);
    }
    return zones;
}

void LibraryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const LibraryModel*>(index.model());
    const LibraryRow& row = model->row(index.row());
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRect rect = option.rect;
    if (row.kind == LibraryRow::Kind::more) {
        paintLine(p, QRectF(rect), sora(13, 400, Palette::mutedText), row.title, Qt::AlignHCenter);
        p.restore();
        return;
    }
    const bool compact = row.kind == LibraryRow::Kind::subsong;
    if (compact) {
        rect.setLeft(rect.left() + indent);
    }
    const QRectF box = QRectF(rect).adjusted(0, 2, 0, -2);
    if (row.playing) {
        paintBox(p, box, 12.0, Palette::highlight);
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
        paintBox(p, box, 12.0, Palette::raised);
    }
    const QRectF mark(rect.left() + 10, rect.top(), markSlot, rect.height());
    if (row.playing) {
        PlayingBars::paintAt(p, QPointF(mark.center().x() - 10.5, mark.center().y() - 8));
    } else if (row.kind == LibraryRow::Kind::folder) {
        paintIcon(p, mark, row.archive ? Icon::archive : Icon::folder, Palette::mutedText, 20);
    } else if (row.kind == LibraryRow::Kind::subsong) {
        paintIcon(p, mark, Icon::subsongArrow, Palette::labelText, 18);
    } else {
        paintBox(p, QRectF(mark.center().x() - 5, mark.center().y() - 5, 10, 10), 3.0, row.mark);
    }

    const Zones parts = zones(option.rect, row);
    int textRight = rect.right() - 8;
    for (const QRect& zone : {parts.pill, parts.duration, parts.add, parts.playlist, parts.chevron}) {
        if (!zone.isEmpty()) {
            textRight = std::min(textRight, zone.left() - 8);
        }
    }
    if (!parts.pill.isEmpty()) {
        paintPill(p, QRectF(parts.pill), row.expanded ? Palette::highlight : Palette::raised, Palette::border);
        paintLine(p, QRectF(parts.pill).adjusted(12, 0, -26, 0), pillStyle(), row.pill);
        paintIcon(p, QRectF(parts.pill.right() - 24, parts.pill.top(), 20, parts.pill.height()),
                  row.expanded ? Icon::expandLess : Icon::expandMore, Palette::softText, 18);
    }
    if (!parts.duration.isEmpty()) {
        paintLine(p, QRectF(parts.duration), mono(12), row.duration, Qt::AlignRight);
    }
    paintIcon(p, QRectF(parts.add), Icon::addToQueue, Palette::mutedText, 20);
    if (!parts.playlist.isEmpty()) {
        paintIcon(p, QRectF(parts.playlist), Icon::playlistAdd, Palette::mutedText, 20);
    }
    if (!parts.chevron.isEmpty()) {
        paintIcon(p, QRectF(parts.chevron), Icon::chevronRight, Palette::labelText, 20);
    }

    const qreal left = mark.right() + 10;
    const qreal width = textRight - left;
    const TextStyle title = compact ? sora(13, row.playing ? 600 : 400, Palette::softText)
                                    : sora(14, row.playing ? 600 : 500, Palette::text);
    if (row.subLine.isEmpty()) {
        paintLine(p, QRectF(left, rect.top(), width, rect.height()), title, row.title);
    } else {
        const qreal middle = rect.top() + rect.height() / 2.0;
        paintLine(p, QRectF(left, middle - 20, width, 20), title, row.title);
        paintLine(p, QRectF(left, middle + 1, width, 17), sora(12, 400, Palette::mutedText), row.subLine);
    }
    p.restore();
}

QSize LibraryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = static_cast<const LibraryModel*>(index.model());
    const LibraryRow::Kind kind = model->row(index.row()).kind;
    return {300, kind == LibraryRow::Kind::subsong ? 40 : (kind == LibraryRow::Kind::more ? 44 : 52)};
}

} // namespace modern
