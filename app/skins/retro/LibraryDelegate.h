#pragma once

#include "skins/TextPainter.h"

#include <QStyledItemDelegate>

namespace retro {

struct LibraryRow;

// Paints the library's rows, 36 pixels each, on the table's columns: the leading mark and the title
// with its detail, the format, the length and the row's buttons (add to the queue and, with a
// library, add to a playlist). A selected row is inverted.
class LibraryDelegate : public QStyledItemDelegate {
public:
    static constexpr int rowHeight = 36;
    static constexpr int formatWidth = 170;
    static constexpr int durationWidth = 64;
    static constexpr int actionsWidth = 64;
    static constexpr int left = 8;
    static constexpr int right = 18;
    static constexpr int button = 32;

    enum class Part { row, arrow, add, playlist };

    // Where a row's parts lie, in the rectangle of the row; empty rectangles for those it lacks.
    struct Zones {
        QRect leading;
        QRect arrow;
        QRect text;
        QRect format;
        QRect duration;
        QRect add;
        QRect playlist;
    };

    explicit LibraryDelegate(QObject* parent = nullptr);

    void setPlaylists(bool playlists) { playlists_ = playlists; }
    bool playlists() const { return playlists_; }
    // The control under the pointer, drawn with its colours swapped; whether that changed.
    bool setHovered(int row, Part part);
    Zones zones(const QRect& rect, const LibraryRow& row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // One line of the text in the style, cut with an ellipsis.
    void line(QPainter& painter, const QRect& rect, const TextStyle& style, const QString& text,
              Qt::Alignment alignment = Qt::AlignLeft) const;

    // Reused for every text of every row.
    mutable TextPainter text_;
    bool playlists_ = false;
    int hoveredRow_ = -1;
    Part hoveredPart_ = Part::row;
};

} // namespace retro
