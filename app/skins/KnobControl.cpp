#include "skins/KnobControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// One notch of an ordinary wheel is 120 eighths of a degree and counts as 60 px of scrolling.
constexpr double pixelsPerNotch = 60.0 / 120.0;
// Scrolling this far, or dragging a fifth of it, crosses the whole range.
constexpr double wheelRange = 600.0;
constexpr double dragRange = 200.0;

double wholePercent(double amount) {
    return std::round(std::clamp(amount, 0.0, 1.0) * 100.0) / 100.0;
}

// What a screen reader hears: a slider with the percentage, stepped by its increase and decrease
// actions, which describe the value they lead to.
class KnobAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit KnobAccessible(KnobControl* knob) : QAccessibleWidget(knob, QAccessible::Slider), knob_(knob) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return knob_->label();
        case QAccessible::Value:
            return KnobControl::percent(knob_->value());
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction(), setFocusAction()}; }

    QString localizedActionDescription(const QString& action) const override {
        if (action == increaseAction()) {
            return KnobControl::percent(knob_->value() + knob_->step());
        }
        if (action == decreaseAction()) {
            return KnobControl::percent(knob_->value() - knob_->step());
        }
        return QAccessibleWidget::localizedActionDescription(action);
    }

    void doAction(const QString& action) override {
        if (action == increaseAction()) {
            knob_->set(knob_->current() + knob_->step());
        } else if (action == decreaseAction()) {
            knob_->set(knob_->current() - knob_->step());
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

    QVariant currentValue() const override { return knob_->value(); }
    void setCurrentValue(const QVariant& value) override { knob_->set(value.toDouble()); }
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return knob_->step(); }

private:
    KnobControl* knob_;
};

QAccessibleInterface* knobAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("KnobControl") && object != nullptr && object->isWidgetType()) {
        return new KnobAccessible(static_cast<KnobControl*>(object));
    }
    return nullptr;
}

} // namespace

KnobControl::KnobControl(double step, std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent), step_(step), onChange_(std::move(onChange)) {
    static const bool installed = [] {
        QAccessible::installFactory(knobAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::SizeVerCursor);
}

void KnobControl::setValue(double value) {
    pending_.reset();
    value_ = value;
}

void KnobControl::setLabel(const QString& label) {
    if (label != label_) {
        label_ = label;
        setAccessibleName(label);
    }
}

void KnobControl::setFace(QWidget* face) {
    delete face_;
    face_ = face;
    face_->setParent(this);
    face_->setAttribute(Qt::WA_TransparentForMouseEvents);
    face_->setGeometry(rect());
    face_->show();
}

void KnobControl::set(double amount) {
    fine_.reset();
    const double shown = wholePercent(amount);
    if (shown == current()) {
        return;
    }
    pending_ = shown;
    if (onChange_) {
        onChange_(shown);
    }
}

void KnobControl::nudge(double by) {
    const double from = fine_ && wholePercent(*fine_) == current() ? *fine_ : current();
    const double to = std::clamp(from + by, 0.0, 1.0);
    set(to);
    fine_ = to;
}

QString KnobControl::percent(double amount) {
    return QString::number(std::lround(std::clamp(amount, 0.0, 1.0) * 100.0)) + QLatin1Char('%');
}

// Key-down and auto-repeat alike, so a held arrow keeps stepping.
void KnobControl::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        set(current() + step_);
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        set(current() - step_);
        break;
    case Qt::Key_Home:
        set(0.0);
        break;
    case Qt::Key_End:
        set(1.0);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void KnobControl::keyReleaseEvent(QKeyEvent* event) {
    event->ignore();
}

// Qt counts scrolling away from the listener as positive: that raises the amount.
void KnobControl::wheelEvent(QWheelEvent* event) {
    const double pixels = event->pixelDelta().isNull() ? event->angleDelta().y() * pixelsPerNotch
                                                       : static_cast<double>(event->pixelDelta().y());
    if (pixels != 0.0) {
        nudge(pixels / wheelRange);
    }
    // Taken here, so an enclosing scroll area does not scroll as well.
    event->accept();
}

void KnobControl::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    dragFrom_ = event->position();
    event->accept();
}

void KnobControl::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPointF moved = event->position() - dragFrom_;
    dragFrom_ = event->position();
    // Right and up raise the amount; the screen's y grows downwards.
    nudge((moved.x() - moved.y()) / dragRange);
    event->accept();
}

void KnobControl::mouseDoubleClickEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    dragFrom_ = event->position();
    set(0.0);
    event->accept();
}

void KnobControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    setFocused(true);
}

void KnobControl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    setFocused(false);
}

void KnobControl::setFocused(bool focused) {
    if (focused != focused_) {
        focused_ = focused;
        emit focusedChanged(focused);
    }
}

void KnobControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (face_ != nullptr) {
        face_->setGeometry(rect());
    }
}
