#include "skins/ToolTipStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

namespace {

// The application deletes its style at its very end, when the module that holds this code may have
// been unloaded already: the module's own end gives it back the style it had.
struct StyleReturn {
    QString name;

    ~StyleReturn() {
        if (qApp != nullptr && dynamic_cast<ToolTipStyle*>(QApplication::style()) != nullptr) {
            QApplication::setStyle(QStyleFactory::create(name));
        }
    }
};

} // namespace

void ToolTipStyle::apply(const QPalette& palette, const QFont& font, const QColor& frame, int frameWidth) {
    auto* style = dynamic_cast<ToolTipStyle*>(QApplication::style());
    if (style == nullptr) {
        static const StyleReturn plain{QApplication::style()->name()};
        style = new ToolTipStyle;
        QApplication::setStyle(style);
    }
    style->frame_ = frame;
    style->frameWidth_ = frameWidth;
    QToolTip::setPalette(palette);
    QToolTip::setFont(font);
}

void ToolTipStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    if (element != PE_PanelTipLabel) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QRect outer = option->rect;
    painter->fillRect(outer, frame_);
    painter->fillRect(outer.adjusted(frameWidth_, frameWidth_, -frameWidth_, -frameWidth_),
                      option->palette.toolTipBase());
}

int ToolTipStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_ToolTipLabelFrameWidth) {
        return frameWidth_;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}
