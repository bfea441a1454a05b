#include "skins/modern/ProgressBar.h"

#include "player/PlayerController.h"
#include "skins/Sync.h"
#include "skins/modern/Fraction.h"
#include "skins/modern/TextStyles.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace modern {

ProgressBar::ProgressBar(std::function<void(double)> seek, QWidget* parent)
    : QWidget(parent), seek_(std::move(seek)), strip_(new ProgressPainter),
      position_(new TextView(mono(13, 400, Palette::text))), duration_(new TextView(mono(13))) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(strip_);
    auto* times = new QHBoxLayout;
    times->addWidget(position_);
    times->addStretch(1);
    times->addWidget(duration_);
    column->addLayout(times);
    strip_->installEventFilter(this);
    strip_->setCursor(Qt::PointingHandCursor);
}

void ProgressBar::sync(const CoreStatus& status) {
    known_ = knownDuration(status);
    strip_->setProgress(playedFraction(status), status.position);
    if (syncField(shownSeconds_, std::pair{shownSecond(status.position), shownSecond(known_)})) {
        position_->setText(formatTime(status.position));
        duration_->setText(formatTime(known_));
        // The seek strip has no words of its own: it is named by the times it shows.
        syncAccessibleName(strip_, position_->text() + QStringLiteral(" / ") + duration_->text());
    }
}

// A strip of no width has no point to seek to.
void ProgressBar::seekAt(qreal x) {
    const int width = strip_->width();
    if (!known_ || width <= 0 || !seek_) {
        return;
    }
    seek_(std::clamp(x / width, 0.0, 1.0) * *known_);
}

bool ProgressBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == strip_) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                seekAt(mouse->position().x());
                return true;
            }
        } else if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() & Qt::LeftButton) {
                seekAt(mouse->position().x());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace modern
