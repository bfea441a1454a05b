#include "HoverTip.h"

#include <QEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

namespace retro {

HoverTip::HoverTip(QWidget* widget, int delayMs, std::function<QString(QPoint)> text)
    : QObject(widget), widget_(widget), text_(std::move(text)) {
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        const QString tip = text_(at_);
        if (!tip.isEmpty()) {
            QToolTip::showText(widget_->mapToGlobal(at_), tip, widget_);
        }
    });
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

bool HoverTip::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        at_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        QToolTip::hideText();
        timer_.start();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
        timer_.stop();
        QToolTip::hideText();
        break;
    case QEvent::ToolTip:
        // Qt's own delay would show the tip a second time.
        return true;
    default:
        break;
    }
    return false;
}

} // namespace retro
