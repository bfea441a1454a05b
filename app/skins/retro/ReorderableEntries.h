#pragma once

#include "core/Track.h"

#include <QWidget>

#include <functional>
#include <vector>

class AppLocalizations;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class TextView;

namespace retro {

class EntryRow;

// A list's rows in a scrolling column, or its empty text. Dragging a row's number moves the entry:
// the move action gets the old index and the index the entry has after the move.
class ReorderableEntries : public QWidget {
public:
    using Move = std::function<void(int, int)>;
    // Sets a row's actions and menu for the index.
    using RowSetup = std::function<void(EntryRow&, int)>;
    // Whether the row at the index is the current one.
    using Current = std::function<bool(int)>;

    explicit ReorderableEntries(QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts, const std::vector<Track>& entries, const Current& current,
              const RowSetup& setup, Move move, const QString& emptyText);
    // Back to the first row.
    void toTop();

    int rowCount() const { return static_cast<int>(rows_.size()); }
    EntryRow* row(int index) const { return rows_.at(index); }
    const TextView* emptyText() const { return empty_; }
    QScrollArea* scrollArea() const { return scroll_; }

private:
    void drag(int from, QPoint at, bool finished);
    int indexAt(QPoint global) const;

    TextView* empty_;
    QScrollArea* scroll_;
    QVBoxLayout* column_;
    std::vector<EntryRow*> rows_;
    Move move_;
    // The dragged row as drawn while it moves.
    QLabel* ghost_ = nullptr;
};

} // namespace retro
