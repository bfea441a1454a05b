#include "skins/modern/UpdateProgress.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"

#include <QPainter>

#include <algorithm>

namespace modern {

UpdateProgress::UpdateProgress(QWidget* parent) : QWidget(parent) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    run_.setStartValue(0.0);
    run_.setEndValue(1.0);
    run_.setDuration(1400);
    run_.setLoopCount(-1);
    connect(&run_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void UpdateProgress::setFraction(std::optional<double> fraction) {
    if (fraction) {
        fraction = std::clamp(*fraction, 0.0, 1.0);
    }
    if (fraction == fraction_) {
        return;
    }
    fraction_ = fraction;
    if (fraction_) {
        run_.stop();
    } else if (isVisible()) {
        run_.start();
    }
    update();
}

void UpdateProgress::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!fraction_) {
        run_.start();
    }
}

void UpdateProgress::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    run_.stop();
}

void UpdateProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bar(rect());
    paintPill(painter, bar, Palette::track);
    if (fraction_) {
        if (*fraction_ > 0.0) {
            QLinearGradient gradient = accentGradient();
            paintPill(painter,
                      QRectF(bar.left(), bar.top(), std::max(bar.height(), bar.width() * *fraction_), bar.height()),
                      gradient);
        }
        return;
    }
    // A third of the width, entering at the left and leaving at the right.
    const double t = run_.currentValue().toDouble();
    const qreal segment = bar.width() / 3.0;
    const qreal left = std::max(bar.left(), bar.left() - segment + t * (bar.width() + segment));
    const qreal right = std::min(bar.right(), bar.left() + t * (bar.width() + segment));
    if (right > left) {
        paintPill(painter, QRectF(left, bar.top(), right - left, bar.height()), Palette::violet);
    }
}

} // namespace modern
