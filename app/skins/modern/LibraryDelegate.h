#pragma once

#include <QStyledItemDelegate>

namespace modern {

struct LibraryRow;

// Paints the library's rows. Tracks and folders are 52 px high, subsongs 40 px and indented; each
// ends with its buttons: add to the queue, add to a playlist (with a library), and a chevron for a
// folder, a duration column and a subsongs pill for a track.
class LibraryDelegate : public QStyledItemDelegate {
public:
    // Where a row's controls lie, in the rectangle of the row; empty rectangles for those it lacks.
    struct Zones {
        QRect pill;
        QRect duration;
        QRect add;
        QRect playlist;
        QRect chevron;
    };

    explicit LibraryDelegate(bool playlists, QObject* parent = nullptr);

    void setPlaylists(bool playlists) { playlists_ = playlists; }
    Zones zones(const QRect& rect, const LibraryRow& row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool playlists_;
};

} // namespace modern
