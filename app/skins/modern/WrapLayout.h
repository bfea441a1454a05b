#pragma once

#include <QLayout>

#include <vector>

namespace modern {

// Lays its items in a row that wraps onto further rows when the width does not suffice. Spread rows
// share their free width out between the items, so the first sits at the start and the last at the
// end; packed rows keep their items together at the start.
class WrapLayout : public QLayout {
public:
    WrapLayout(int spacing, int rowSpacing, bool spread, QWidget* parent = nullptr);
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool place) const;

    std::vector<QLayoutItem*> items_;
    int spacing_;
    int rowSpacing_;
    bool spread_;
};

} // namespace modern
