#pragma once

#include <QWidget>

class QPainter;

namespace modern {

// The mark of the entry that plays: three still bars in orange, pink and violet.
class PlayingBars : public QWidget {
public:
    explicit PlayingBars(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {21, 16}; }
    // The three bars in a 21 x 16 px box from the point, for views that paint rows themselves.
    static void paintAt(QPainter& painter, const QPointF& topLeft);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace modern
