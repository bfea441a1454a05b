#include "skins/modern/VolumeSlider.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace modern {

namespace {

constexpr qreal thumb = 7.0;
constexpr double keyStep = 0.05;

class VolumeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit VolumeAccessible(VolumeSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider), slider_(slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? slider_->valueText() : QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return slider_->value(); }
    void setCurrentValue(const QVariant& value) override { slider_->change(value.toDouble()); }
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return keyStep; }

private:
    VolumeSlider* slider_;
};

QAccessibleInterface* volumeAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("modern::VolumeSlider") && object != nullptr && object->isWidgetType()) {
        return new VolumeAccessible(static_cast<VolumeSlider*>(object));
    }
    return nullptr;
}

} // namespace

VolumeSlider::VolumeSlider(std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent), onChange_(std::move(onChange)) {
    static const bool installed = [] {
        QAccessible::installFactory(volumeAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setFixedHeight(28);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void VolumeSlider::setValue(double value) {
    if (value != value_) {
        value_ = value;
        update();
    }
}

void VolumeSlider::setValueText(const QString& text) {
    if (text != valueText_) {
        valueText_ = text;
        setAccessibleDescription(text);
    }
}

void VolumeSlider::change(double value) {
    const double clamped = std::clamp(value, 0.0, 1.0);
    if (onChange_) {
        onChange_(clamped);
    }
}

double VolumeSlider::valueAt(qreal x) const {
    const qreal span = width() - 2 * thumb;
    return span > 0 ? (x - thumb) / span : 0.0;
}

void VolumeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        change(valueAt(event->position().x()));
    }
}

void VolumeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        change(valueAt(event->position().x()));
    }
}

void VolumeSlider::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
        change(value_ + keyStep);
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        change(value_ - keyStep);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void VolumeSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal mid = height() / 2.0;
    const qreal x = thumb + std::clamp(value_, 0.0, 1.0) * (width() - 2 * thumb);
    paintBox(painter, QRectF(thumb, mid - 2, width() - 2 * thumb, 4), 2.0, Palette::track);
    paintBox(painter, QRectF(thumb, mid - 2, x - thumb, 4), 2.0, Palette::orange);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::text);
    painter.drawEllipse(QPointF(x, mid), thumb, thumb);
}

} // namespace modern
