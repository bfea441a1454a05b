#include "skins/modern/WrapLayout.h"

#include <QWidget>

#include <algorithm>

namespace modern {

WrapLayout::WrapLayout(int spacing, int rowSpacing, bool spread, QWidget* parent)
    : QLayout(parent), spacing_(spacing), rowSpacing_(rowSpacing), spread_(spread) {
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
    for (QLayoutItem* item : items_) {
        delete item;
    }
}

void WrapLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

QLayoutItem* WrapLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

int WrapLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrapLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize size = item->sizeHint();
        width += (width > 0 ? spacing_ : 0) + size.width();
        height = std::max(height, size.height());
    }
    return {width, height};
}

QSize WrapLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    return size;
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool place) const {
    std::vector<std::vector<QLayoutItem*>> rows(1);
    int used = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        const int width = item->sizeHint().width();
        if (!rows.back().empty() && used + spacing_ + width > rect.width()) {
            rows.emplace_back();
            used = 0;
        }
        used += (rows.back().empty() ? 0 : spacing_) + width;
        rows.back().push_back(item);
    }
    int y = rect.y();
    for (const auto& row : rows) {
        if (row.empty()) {
            continue;
        }
        int rowWidth = 0;
        int rowHeight = 0;
        for (QLayoutItem* item : row) {
            rowWidth += item->sizeHint().width();
            rowHeight = std::max(rowHeight, item->sizeHint().height());
        }
        const int gaps = static_cast<int>(row.size()) - 1;
        const int free = rect.width() - rowWidth;
        if (place) {
            int x = rect.x();
            for (std::size_t i = 0; i < row.size(); ++i) {
                const QSize size = row[i]->sizeHint();
                row[i]->setGeometry(QRect(QPoint(x, y + (rowHeight - size.height()) / 2), size));
                int gap = spacing_;
                if (spread_ && gaps > 0) {
                    gap = std::max(spacing_, free / gaps + (static_cast<int>(i) < free % gaps ? 1 : 0));
                }
                x += size.width() + gap;
            }
        }
        y += rowHeight + rowSpacing_;
    }
    return std::max(0, y - rect.y() - rowSpacing_);
}

} // namespace modern
