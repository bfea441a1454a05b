#pragma once

#include <QAbstractListModel>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

// A list model whose rows keep their identity by a key: a new list is applied as the difference to
// the old one (the rows between the unchanged start and end are removed and inserted, the others
// only report changed data), so views keep their scroll position and selection, and a list of
// thousands is never reset. Row needs ==.
template <typename Row> class KeyedListModel : public QAbstractListModel {
public:
    struct Keyed {
        QString key;
        Row row;
    };

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    const std::vector<Keyed>& rows() const { return rows_; }
    const Row& row(int index) const { return rows_[static_cast<std::size_t>(index)].row; }

    void setRows(std::vector<Keyed> next) {
        const std::size_t oldCount = rows_.size();
        const std::size_t newCount = next.size();
        std::size_t head = 0;
        while (head < oldCount && head < newCount && rows_[head].key == next[head].key) {
            ++head;
        }
        std::size_t tail = 0;
        while (tail < oldCount - head && tail < newCount - head &&
               rows_[oldCount - 1 - tail].key == next[newCount - 1 - tail].key) {
            ++tail;
        }
        if (oldCount - head - tail > 0) {
            beginRemoveRows({}, static_cast<int>(head), static_cast<int>(oldCount - tail - 1));
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(head),
                        rows_.begin() + static_cast<std::ptrdiff_t>(oldCount - tail));
            endRemoveRows();
        }
        if (newCount - head - tail > 0) {
            beginInsertRows({}, static_cast<int>(head), static_cast<int>(newCount - tail - 1));
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(head),
                         std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(head)),
                         std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(newCount - tail)));
            endInsertRows();
        }
        // The kept rows report only what changed in them.
        int first = -1;
        int last = -1;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (i >= head && i < newCount - tail) {
                continue;
            }
            if (!(rows_[i].row == next[i].row)) {
                rows_[i].row = std::move(next[i].row);
                first = first < 0 ? static_cast<int>(i) : first;
                last = static_cast<int>(i);
            }
        }
        if (first >= 0) {
            emit dataChanged(index(first), index(last));
        }
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount() ||
            (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
            return {};
        }
        return accessibleText(row(index.row()));
    }

protected:
    virtual QString accessibleText(const Row& row) const = 0;

private:
    std::vector<Keyed> rows_;
};
