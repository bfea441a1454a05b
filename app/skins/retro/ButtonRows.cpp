#include "ButtonRows.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace retro {

ButtonRows::ButtonRows(QWidget* first, QWidget* second, int gap, QWidget* parent)
    : QWidget(parent), first_(first), second_(second), gap_(gap) {
    first_->setParent(this);
    second_->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool ButtonRows::wrapped(int width) const {
    return first_->sizeHint().width() + gap_ + second_->sizeHint().width() > width;
}

QSize ButtonRows::sizeHint() const {
    const QSize a = first_->sizeHint();
    const QSize b = second_->sizeHint();
    return {a.width() + gap_ + b.width(), std::max(a.height(), b.height())};
}

// As tall as the groups are at the width it has: nested layouts do not pass a width down to ask
// heightForWidth, so a change of rows asks them again (resizeEvent).
QSize ButtonRows::minimumSizeHint() const {
    return {0, heightForWidth(width())};
}

int ButtonRows::heightForWidth(int width) const {
    const QSize a = first_->sizeHint();
    const QSize b = second_->sizeHint();
    return wrapped(width) ? a.height() + gap_ + b.height() : std::max(a.height(), b.height());
}

void ButtonRows::resizeEvent(QResizeEvent* event) {
    if (wrapped(event->oldSize().width()) != wrapped(event->size().width())) {
        updateGeometry();
    }
    place();
}

// A group that changes its size (the add button comes and goes) moves the other.
bool ButtonRows::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void ButtonRows::place() {
    const QSize a = first_->sizeHint();
    const QSize b = second_->sizeHint();
    first_->setGeometry(0, 0, a.width(), a.height());
    if (wrapped(width())) {
        second_->setGeometry(0, a.height() + gap_, b.width(), b.height());
    } else {
        second_->setGeometry(a.width() + gap_, 0, b.width(), b.height());
    }
}

} // namespace retro
