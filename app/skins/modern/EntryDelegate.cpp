#include "skins/modern/EntryDelegate.h"

#include "skins/IconFont.h"
#include "skins/modern/EntryModel.h"
#include "skins/modern/Palette.h"
#include "skins/modern/PlayingBars.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

namespace modern {

QRect EntryDelegate::handleRect(const QRect& row) {
    return {row.left() + 6, row.top() + (row.height() - handleHeight) / 2, handleWidth, handleHeight};
}

QRect EntryDelegate::moreRect(const QRect& row) {
    return {row.right() - 6 - moreSize + 1, row.top() + (row.height() - moreSize) / 2, moreSize, moreSize};
}

void EntryDelegate::paintRow(QPainter& painter, const QRect& rect, const EntryRow& row, bool hovered) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect).adjusted(0, 2, 0, -2);
    if (row.current) {
        paintBox(painter, box, 14.0, Palette::highlight);
    } else if (hovered) {
        paintBox(painter, box, 14.0, Palette::raised);
    }
    const QRect handle = handleRect(rect);
    if (row.current) {
        PlayingBars::paintAt(painter, QPointF(handle.center().x() - 10, handle.center().y() - 8));
    } else {
        const TextStyle number = mono(12, 400, Palette::labelText);
        painter.setFont(number.font());
        painter.setPen(number.color);
        painter.drawText(handle, Qt::AlignCenter, QStringLiteral("%1").arg(row.index + 1, 2, 10, QLatin1Char('0')));
    }
    const QRect more = moreRect(rect);
    paintIcon(painter, more, Icon::moreVert, Palette::mutedText, 20);

    const qreal left = handle.right() + 10;
    const qreal width = more.left() - 8 - left;
    const TextStyle title = sora(14, row.current ? 600 : 500, Palette::text);
    if (row.location.isEmpty()) {
        paintLine(painter, QRectF(left, rect.top(), width, rect.height()), title, row.track.fileName());
    } else {
        const qreal middle = rect.top() + rect.height() / 2.0;
        paintLine(painter, QRectF(left, middle - 21, width, 21), title, row.track.fileName());
        paintLine(painter, QRectF(left, middle + 1, width, 18), sora(12, 400, Palette::mutedText), row.location);
    }
    painter.restore();
}

void EntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const EntryModel*>(index.model());
    paintRow(*painter, option.rect, model->row(index.row()), option.state.testFlag(QStyle::State_MouseOver));
}

QSize EntryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {200, rowHeight};
}

} // namespace modern
