#pragma once

#include "player/PlayerController.h"

#include <QImage>
#include <QWidget>

namespace modern {

// One channel of the oscilloscope: the samples as a trace across the whole width, positive up, full
// scale 4 px from the edges, a flat line below two frames, stroked in an orange-to-violet gradient over
// a soft glow. It repaints only when given another buffer: the controller hands it a new one for new
// samples and the same one while nothing changes. It lies on a well and paints the well's colour
// itself, so that a new trace repaints no view under it.
class ScopePainter : public QWidget {
public:
    ScopePainter(int channel, QWidget* parent = nullptr);

    void setSamples(const PlayerController::ScopeBuffer& samples);
    const PlayerController::ScopeBuffer& samples() const { return samples_; }
    int channel() const { return channel_; }

    // The trace's points for a size: one per frame, or the flat line.
    static QPolygonF trace(const std::vector<float>& samples, int channel, const QSizeF& size);
    // The glow and the trace over what the painter holds, blended by QPainter.
    static void paint(QPainter& painter, const std::vector<float>& samples, int channel, const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int channel_;
    PlayerController::ScopeBuffer samples_;
    // The well with the glow laid over it, kept for its memory: each new trace remakes its pixels.
    QImage frame_;
};

} // namespace modern
