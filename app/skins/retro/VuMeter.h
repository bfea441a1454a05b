#pragma once

#include "skins/TextPainter.h"

#include <QWidget>

namespace retro {

// A level meter: a column of eleven segments lit from the bottom up to the level, its label under it.
// It stands on a window's paper and paints the paper itself, so that a new level repaints no view
// under it.
class VuMeter : public QWidget {
public:
    static constexpr int segments = 11;

    explicit VuMeter(const QString& label, QWidget* parent = nullptr);

    void setLevel(double level);
    // round(11 × level) for a level in 0..1.
    int lit() const { return lit_; }
    static int litFor(double level);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int lit_ = 0;
    TextPainter label_;
};

} // namespace retro
