#pragma once

#include "player/PlayerController.h"

#include <QWidget>

namespace modern {

// One channel of the oscilloscope: the samples as a trace across the whole width, positive up, full
// scale 4 px from the edges, a flat line below two frames, stroked in an orange-to-violet gradient over
// a soft glow. It repaints only when given another buffer: the controller hands it a new one for new
// samples and the same one while nothing changes.
class ScopePainter : public QWidget {
public:
    ScopePainter(int channel, QWidget* parent = nullptr);

    void setSamples(const PlayerController::ScopeBuffer& samples);
    const PlayerController::ScopeBuffer& samples() const { return samples_; }
    int channel() const { return channel_; }

    // The trace's points for a size: one per frame, or the flat line.
    static QPolygonF trace(const std::vector<float>& samples, int channel, const QSizeF& size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int channel_;
    PlayerController::ScopeBuffer samples_;
};

} // namespace modern
