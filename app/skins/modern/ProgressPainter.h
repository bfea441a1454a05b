#pragma once

#include <QWidget>

#include <optional>

namespace modern {

// The seek strip: a 6 px track, the played part on the accent gradient with a round knob at its end;
// without a known length, a segment that slides across once per 8 seconds of playing instead.
// Repaints only when the fraction or the position changed.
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
    std::optional<double> fraction_;
    double position_ = 0.0;
};

} // namespace modern
