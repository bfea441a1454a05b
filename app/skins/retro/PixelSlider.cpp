#include "PixelSlider.h"

#include "Palette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include "skins/Sync.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace retro {

namespace {

// A slider with its percentage for screen readers.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(PixelSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider), slider_(slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return QString::number(std::lround(100 * slider_->value())) + QLatin1Char('%');
        }
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return slider_->value(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.01; }

private:
    PixelSlider* slider_;
};

QAccessibleInterface* sliderAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("retro::PixelSlider") && object != nullptr && object->isWidgetType()) {
        return new SliderAccessible(static_cast<PixelSlider*>(object));
    }
    return nullptr;
}

} // namespace

PixelSlider::PixelSlider(std::function<void(double)> change, QWidget* parent)
    : QWidget(parent), change_(std::move(change)) {
    static const bool installed = (QAccessible::installFactory(sliderAccessible), true);
    (void)installed;
    setFixedHeight(44);
    setMinimumWidth(60);
    setCursor(Qt::PointingHandCursor);
}

void PixelSlider::setValue(double value) {
    if (value != value_) {
        value_ = value;
        update();
    }
}

void PixelSlider::setLabel(const QString& label) {
    syncAccessibleName(this, label);
}

void PixelSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor ink = QColor::fromRgba(palette::ink);
    const QColor paper = QColor::fromRgba(palette::paper);
    const double v = std::clamp(value_, 0.0, 1.0);
    const QRectF track(11, 16, width() - 22, 12);
    painter.fillRect(track, ink);
    const QRectF inside = track.adjusted(2, 2, -2, -2);
    painter.fillRect(inside, paper);
    painter.fillRect(QRectF(inside.x(), inside.y(), v * inside.width(), inside.height()),
                     QColor::fromRgba(palette::teal));
    const QRectF thumb(std::round(v * (width() - 22)), 8, 22, 28);
    painter.fillRect(thumb.translated(2, 2), ink);
    painter.fillRect(thumb, ink);
    painter.fillRect(thumb.adjusted(2, 2, -2, -2), paper);
}

void PixelSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setAt(event->position().x());
    }
}

void PixelSlider::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        setAt(event->position().x());
    }
}

void PixelSlider::setAt(double x) {
    const double span = width() - 22;
    if (span <= 0 || !std::isfinite(x)) {
        return;
    }
    change_(std::clamp((x - 11) / span, 0.0, 1.0));
}

} // namespace retro
