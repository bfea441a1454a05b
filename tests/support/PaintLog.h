#pragma once

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>

namespace qz::test {

// The region of the paint events a widget received since the log was last cleared, and what its
// window keeps after those repaints.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget& widget) : widget_(widget) { widget.installEventFilter(this); }

    const QRegion& region() const { return region_; }
    void clear() { region_ = QRegion(); }

    // Paints the logged region of the widget over the picture, on the colour under the widget.
    void repaintOnto(QImage& picture, const QColor& under) const {
        {
            QPainter backdrop(&picture);
            backdrop.setClipRegion(region_);
            backdrop.fillRect(picture.rect(), under);
        }
        // The region's corner lands at the offset given.
        widget_.render(&picture, region_.boundingRect().topLeft(), region_, QWidget::DrawChildren);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == QEvent::Paint) {
            region_ += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    QWidget& widget_;
    QRegion region_;
};

} // namespace qz::test
