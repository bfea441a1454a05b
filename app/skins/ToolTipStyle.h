#pragma once

#include <QColor>
#include <QProxyStyle>

class QFont;
class QPalette;

// Qt frames a tooltip in its text colour; each skin wants its own frame around its tooltips. The
// application's style is wrapped once, so that every tooltip, whichever widget shows it, is drawn as
// the skin on screen asks. UI thread only.
class ToolTipStyle : public QProxyStyle {
public:
    // From now on tooltips lie on the palette's tooltip base inside a frame of that colour and width,
    // their text in the palette's tooltip text and the font.
    static void apply(const QPalette& palette, const QFont& font, const QColor& frame, int frameWidth);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    QColor frame_;
    int frameWidth_ = 1;
};
