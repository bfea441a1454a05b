#pragma once

#include <QWidget>

#include <optional>
#include <utility>

namespace modern {

// The seek strip: a 6 px track, the played part on the accent gradient with a round knob at its end;
// without a known length, a segment that slides across once per 8 seconds of playing instead.
// Repaints only when what it shows moves by a device pixel.
class ProgressPainter : public QWidget {
public:
    explicit ProgressPainter(QWidget* parent = nullptr);

    void setProgress(std::optional<double> fraction, double position);
    std::optional<double> fraction() const { return fraction_; }
    double position() const { return position_; }

    // The sliding segment's ends as fractions of the width; equal when it is out of sight.
    static std::pair<double, double> segment(double position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the played part, or the sliding segment, starts and ends as drawn.
    std::pair<qreal, qreal> shown(std::optional<double> fraction, double position) const;

    std::optional<double> fraction_;
    double position_ = 0.0;
};

} // namespace modern
