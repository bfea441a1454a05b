#pragma once

#include <QSizeF>

class QPainter;

namespace modern {

// The modern knob's face: a 270-degree track open at the bottom, the amount as an arc from orange
// through pink to violet with a soft glow, the inner knob with its shadow and rim, and the dot that
// points at the amount. Dim while the original is heard; a violet rim while focused.
struct KnobPainter {
    double value = 0.0;
    bool dim = false;
    bool focused = false;

    void paint(QPainter& painter, const QSizeF& size) const;
    // The radius around the centre that nothing of the painting but the inner knob's face covers:
    // inside the path of the dot. Below 0 when the knob is too small to have one.
    static double clearRadius(const QSizeF& size);
    // A painting with other values looks different; the same values need no new painting.
    bool operator==(const KnobPainter&) const = default;
};

} // namespace modern
