#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>

class QWidget;

namespace retro {

// Shows a widget's tooltip after the pointer rested on it for a delay, read at that moment from the
// pointer's place, so that parts of one widget can have tooltips of their own.
class HoverTip : public QObject {
public:
    HoverTip(QWidget* widget, int delayMs, std::function<QString(QPoint)> text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* widget_;
    std::function<QString(QPoint)> text_;
    QTimer timer_;
    QPoint at_;
};

} // namespace retro
