#pragma once

#include <QVBoxLayout>
#include <QWidget>

namespace modern {

// A panel: the panel colour, a 1 px border and 24 px corners around a column with the given padding.
class Panel : public QWidget {
public:
    explicit Panel(int padding, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return column_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_;
};

} // namespace modern
