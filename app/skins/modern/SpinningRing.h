#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace modern {

// A small orange progress ring that turns while it is shown: the library's scan mark.
class SpinningRing : public QWidget {
public:
    explicit SpinningRing(int size, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int size_;
    QVariantAnimation turn_;
};

} // namespace modern
