#pragma once

#include <QStyledItemDelegate>

namespace modern {

struct EntryRow;

// Paints an entry row: the drag handle (the playing bars on the current row, else the number padded
// to two digits), the file name (bolder when current) over its location, and the more button; the
// current row on the highlight colour.
class EntryDelegate : public QStyledItemDelegate {
public:
    static constexpr int rowHeight = 56;
    static constexpr int handleWidth = 36;
    static constexpr int handleHeight = 40;
    static constexpr int moreSize = 32;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the parts of a row lie, in the rectangle of the row.
    static QRect handleRect(const QRect& row);
    static QRect moreRect(const QRect& row);
    // The row drawn by itself, as the lifted row of a drag is.
    static void paintRow(QPainter& painter, const QRect& rect, const EntryRow& row, bool hovered);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace modern
