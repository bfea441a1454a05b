#pragma once

#include "core/CoreStatus.h"
#include "skins/TextView.h"
#include "skins/modern/ProgressPainter.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace modern {

// The seek strip with the position and the length under it. A press on the strip, or a drag across
// it, seeks to that point of a track whose length is known; otherwise it does nothing.
class ProgressBar : public QWidget {
public:
    explicit ProgressBar(std::function<void(double)> seek, QWidget* parent = nullptr);

    void sync(const CoreStatus& status);
    ProgressPainter* strip() const { return strip_; }
    const QString& positionText() const { return position_->text(); }
    const QString& durationText() const { return duration_->text(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void seekAt(qreal x);

    std::function<void(double)> seek_;
    ProgressPainter* strip_;
    TextView* position_;
    TextView* duration_;
    std::optional<double> known_;
    // The position's and the length's seconds the texts show; none yet before the first sync.
    std::optional<std::pair<std::optional<long long>, std::optional<long long>>> shownSeconds_;
};

} // namespace modern
