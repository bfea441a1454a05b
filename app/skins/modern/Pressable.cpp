#include "skins/modern/Pressable.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace modern {

namespace {

class PressableAccessible : public QAccessibleWidget {
public:
    explicit PressableAccessible(Pressable* button) : QAccessibleWidget(button, QAccessible::Button), button_(button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.disabled = button_->inert();
        state.selectable = button_->selectable();
        state.selected = button_->selected();
        return state;
    }

    QStringList actionNames() const override { return button_->inert() ? QStringList() : QStringList{pressAction()}; }

    void doAction(const QString& action) override {
        if (action == pressAction()) {
            button_->press();
        }
    }

private:
    Pressable* button_;
};

QAccessibleInterface* pressableAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("modern::Pressable") && object != nullptr && object->isWidgetType()) {
        return new PressableAccessible(static_cast<Pressable*>(object));
    }
    return nullptr;
}

} // namespace

Pressable::Pressable(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(pressableAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    tipTimer_.setSingleShot(true);
    connect(&tipTimer_, &QTimer::timeout, this, &Pressable::showTip);
}

void Pressable::setAction(std::function<void()> action) {
    const bool wasInert = inert();
    action_ = std::move(action);
    if (inert() != wasInert) {
        hovered_ = false;
        pressed_ = false;
        setCursor(inert() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        update();
    }
}

void Pressable::setTip(const QString& tip, int delayMs) {
    tip_ = tip;
    tipTimer_.setInterval(delayMs);
}

void Pressable::setSelected(bool selected) {
    selectable_ = true;
    if (selected != selected_) {
        selected_ = selected;
        update();
    }
}

void Pressable::press() {
    if (action_) {
        // The action may replace this very control; it must not run from a copy that dies with it.
        auto action = action_;
        action();
    }
}

void Pressable::setHovered(bool hovered) {
    if (!inert() && hovered != hovered_) {
        hovered_ = hovered;
        update();
    }
}

void Pressable::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
    if (!tip_.isEmpty()) {
        tipTimer_.start();
    }
}

void Pressable::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
    if (pressed_) {
        pressed_ = false;
        update();
    }
    tipTimer_.stop();
}

void Pressable::showTip() {
    if (underMouse()) {
        // Escaped, so a title such as "<b>x</b>" shows as written.
        QToolTip::showText(QCursor::pos(), QStringLiteral("<qt>") + tip_.toHtmlEscaped() + QStringLiteral("</qt>"),
                           this);
    }
}

void Pressable::mousePressEvent(QMouseEvent* event) {
    tipTimer_.stop();
    if (inert() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    update();
    event->accept();
}

void Pressable::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = false;
    update();
    if (rect().contains(event->position().toPoint())) {
        press();
    }
}

} // namespace modern
