#pragma once

#include "Palette.h"

#include <QWidget>

namespace retro {

// A filled box with a 2-pixel ink border and, when shadow is above 0, a hard ink shadow that far to the
// right and down. The shadow lies inside the widget, so the box is the widget less the shadow; the
// contents margins keep children inside the border.
class Box : public QWidget {
public:
    explicit Box(int shadow, QRgb fill = palette::paper, QWidget* parent = nullptr);

    int shadow() const { return shadow_; }
    // The box without its shadow.
    QRect boxRect() const { return rect().adjusted(0, 0, -shadow_, -shadow_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int shadow_;
    QRgb fill_;
};

} // namespace retro
