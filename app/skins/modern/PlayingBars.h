#pragma once

#include <QWidget>

namespace modern {

// The mark of the entry that plays: three still bars in orange, pink and violet.
class PlayingBars : public QWidget {
public:
    explicit PlayingBars(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {21, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace modern
