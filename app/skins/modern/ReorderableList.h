#pragma once

#include "skins/modern/EntryModel.h"
#include "skins/modern/MenuIconButton.h"

#include <QListView>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace modern {

// The entry list of the queue and the playlist page. Rows are moved only by dragging their handle:
// the row is lifted under the pointer and, dropped at another place, `move` receives its old index and
// the index it has after the move. A tap elsewhere on a row runs `tap`, and its more button opens the
// row's menu. Without expand the list is as high as its rows and does not scroll itself.
class ReorderableList : public QListView {
public:
    using Tap = std::function<void(int)>;
    using Menu = std::function<std::vector<MenuEntry>(int)>;
    using Move = std::function<void(int, int)>;

    ReorderableList(bool expand, Tap tap, Menu menu, Move move, QWidget* parent = nullptr);

    EntryModel& entries() { return model_; }
    // Lays the list out again after the rows changed.
    void rowsChanged();
    QMenu* openMenu() const { return menu_; }
    // The row being dragged, while a drag lasts.
    std::optional<int> dragged() const { return dragFrom_; }
    // The row that a drag dropped at this point would take.
    int dropIndex(int y) const;

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Zone { none, handle, more, row };
    Zone zoneAt(const QPoint& point, int* row) const;
    void showTip();

    EntryModel model_;
    bool expand_;
    Tap tap_;
    Menu menuEntries_;
    Move move_;
    std::optional<int> dragFrom_;
    int dragOffset_ = 0;
    int dragY_ = 0;
    std::optional<int> pressedRow_;
    Zone pressedZone_ = Zone::none;
    QTimer tipTimer_;
    Zone tipZone_ = Zone::none;
    QPoint tipPoint_;
    QPointer<QMenu> menu_;
};

} // namespace modern
