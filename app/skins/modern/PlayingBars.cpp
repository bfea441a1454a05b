#include "skins/modern/PlayingBars.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"

#include <QPainter>

namespace modern {

PlayingBars::PlayingBars(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlayingBars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintAt(painter, QPointF(0, 0));
}

void PlayingBars::paintAt(QPainter& painter, const QPointF& topLeft) {
    const struct {
        int height;
        QColor colour;
    } bars[] = {{9, Palette::orange}, {16, Palette::pink}, {12, Palette::violet}};
    qreal x = topLeft.x();
    for (const auto& bar : bars) {
        paintBox(painter, QRectF(x, topLeft.y() + 16 - bar.height, 4, bar.height), 2.0, bar.colour);
        x += 4 + 3;
    }
}

} // namespace modern
