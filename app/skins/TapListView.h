#pragma once

#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// A list whose rows have parts that answer a tap (buttons painted by its delegate): a press and a
// release on the same part of the same row reach `pressed` with the row, the part and the point under
// the part's bottom-left corner, where a menu it opens goes. Part::row is the rest of the row.
template <typename Part> class TapListView : public QListView {
public:
    using Pressed = std::function<void(int row, Part part, QPoint global)>;

    // The place of a row's part, in the viewport; empty when the row lacks it.
    virtual QRect partRect(int row, Part part) const = 0;

    // The content height below the visible end, in pixels.
    int contentLeft() const {
        const QScrollBar* bar = verticalScrollBar();
        return std::max(0, bar->maximum() - bar->value());
    }

protected:
    // The parts that answer before the row does, in the order they are tried.
    TapListView(Pressed pressed, std::vector<Part> parts, QWidget* parent)
        : QListView(parent), pressed_(std::move(pressed)), parts_(std::move(parts)) {}

    std::optional<std::pair<int, Part>> hit(const QPoint& point) const {
        const QModelIndex index = indexAt(point);
        if (!index.isValid()) {
            return std::nullopt;
        }
        const int row = index.row();
        for (Part part : parts_) {
            const QRect zone = partRect(row, part);
            if (!zone.isEmpty() && zone.contains(point)) {
                return std::make_pair(row, part);
            }
        }
        return std::make_pair(row, Part::row);
    }

    void mousePressEvent(QMouseEvent* event) override {
        press_ = event->button() == Qt::LeftButton ? hit(event->position().toPoint()) : std::nullopt;
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const auto released = hit(event->position().toPoint());
        if (press_ && released == press_) {
            const auto [row, part] = *press_;
            pressed_(row, part, viewport()->mapToGlobal(partRect(row, part).bottomLeft()));
        }
        press_.reset();
        event->accept();
    }

private:
    Pressed pressed_;
    std::vector<Part> parts_;
    std::optional<std::pair<int, Part>> press_;
};
