#include "Scrollbar.h"

#include "Palette.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace retro {

namespace {

// The geometry and drawing of the bar. Qt's scroll bar takes its hit areas and its thumb's travel
// from the same rectangles, so dragging and paging agree with what is drawn.
class Look : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_ScrollBarExtent:
            return Scrollbar::thickness;
        case PM_ScrollBarSliderMin:
            return Scrollbar::minimumThumb;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr) {
            return QProxyStyle::subControlRect(control, option, sub, widget);
        }
        constexpr int border = Scrollbar::border;
        const QRect track = bar->rect.adjusted(border, border, -border, -border);
        const bool vertical = bar->orientation == Qt::Vertical;
        const int length = std::max(0, vertical ? track.height() : track.width());
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        // Nothing to scroll: the track alone.
        int thumb = 0;
        if (range > 0) {
            const qint64 share = qint64(length) * bar->pageStep / (range + bar->pageStep);
            thumb = static_cast<int>(std::min<qint64>(std::max<qint64>(share, Scrollbar::minimumThumb), length));
        }
        const int start = range > 0 ? sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                              length - thumb, bar->upsideDown)
                                    : 0;
        const auto along = [&](int from, int to) {
            return vertical ? QRect(track.left(), track.top() + from, track.width(), to - from)
                            : QRect(track.left() + from, track.top(), to - from, track.height());
        };
        switch (sub) {
        case SC_ScrollBarGroove:
            return track;
        case SC_ScrollBarSlider:
            return along(start, start + thumb);
        case SC_ScrollBarSubPage:
            return along(0, start);
        case SC_ScrollBarAddPage:
            return along(start + thumb, length);
        default:
            return {};
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        if (control != CC_ScrollBar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        painter->fillRect(option->rect, QColor::fromRgba(palette::ink));
        painter->fillRect(subControlRect(control, option, SC_ScrollBarGroove, widget),
                          QColor::fromRgba(palette::lightGrey));
        painter->fillRect(subControlRect(control, option, SC_ScrollBarSlider, widget), QColor::fromRgba(palette::ink));
    }
};

} // namespace

Scrollbar::Scrollbar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
    // A style per bar ends with it; Qt keeps a widget's style only as a guarded pointer.
    auto* look = new Look;
    look->setParent(this);
    setStyle(look);
}

void scrollbar(QAbstractScrollArea& area) {
    area.setVerticalScrollBar(new Scrollbar(Qt::Vertical));
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

} // namespace retro
