#pragma once

#include "skins/TextPainter.h"

#include <QColor>
#include <QSizeF>

class QPainter;

namespace modern {

// One Vividtone stage as drawn in the lamp column: a lamp that lights with the stage's level in its
// colour, with a glow, and its name, brighter as the level grows.
class StageRow {
public:
    explicit StageRow(const QColor& colour);
    StageRow(const StageRow&) = delete;
    StageRow& operator=(const StageRow&) = delete;

    // Whether anything visible changed.
    bool sync(const QString& name, double level);
    double level() const { return level_; }
    const QString& name() const { return name_.text(); }
    QColor lampColour() const;

    QSizeF size() const;
    // The lamp's centre, relative to the row's top-left corner.
    QPointF lampCentre() const;
    void paint(QPainter& painter, const QPointF& topLeft) const;

    static constexpr int lampSize = 8;

private:
    QColor colour_;
    double level_ = -1.0;
    TextPainter name_;
};

} // namespace modern
