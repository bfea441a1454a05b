#pragma once

#include "skins/modern/LibraryDelegate.h"
#include "skins/modern/LibraryModel.h"

#include <QListView>

#include <functional>

namespace modern {

// The library's list: a tap on a row, or on one of its controls, reaches `pressed` with the row and
// what was tapped.
class LibraryList : public QListView {
public:
    enum class Part { row, pill, add, playlist };
    using Pressed = std::function<void(int row, Part part, QPoint global)>;

    LibraryList(bool playlists, Pressed pressed, QWidget* parent = nullptr);

    LibraryModel& rows() { return model_; }
    LibraryDelegate& delegate() { return delegate_; }
    // The place of a row's control, in the viewport.
    QRect partRect(int row, Part part) const;
    // The content height below the visible end, in pixels.
    int contentLeft() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::optional<std::pair<int, Part>> hit(const QPoint& point) const;

    LibraryModel model_;
    LibraryDelegate delegate_;
    Pressed pressed_;
    std::optional<std::pair<int, Part>> press_;
};

} // namespace modern
