#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QString>

namespace modern {

// The colours every modern view draws with.
struct Palette {
    static const QColor window;
    static const QColor well;
    static const QColor panel;
    static const QColor raised;
    static const QColor highlight;
    static const QColor dimBorder;
    static const QColor border;
    static const QColor track;
    static const QColor text;
    static const QColor chipText;
    static const QColor softText;
    static const QColor mutedText;
    static const QColor labelText;
    static const QColor orange;
    static const QColor pink;
    static const QColor violet;
    static const QColor errorFill;
    static const QColor errorBorder;
    static const QColor errorText;
};

// Orange, pink and violet from the top-left to the bottom-right corner of whatever it fills.
QLinearGradient accentGradient();
// Orange at 0, pink at 0.5, violet at 1, blended in between.
QColor accentRamp(double x);
// From one colour towards another by t in 0..1.
QColor blend(const QColor& from, const QColor& to, double t);
// The colour of a platform's chip, by the platform's family.
QColor platformColor(const QString& platform);

} // namespace modern
