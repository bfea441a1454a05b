#pragma once

#include <QWidget>

#include <optional>

namespace retro {

// An 18-pixel bar: paper in a 2-pixel ink border with 2 pixels of space inside, filled with ink from
// the left across the fraction, or striped all over while there is no fraction.
class UpdateProgress : public QWidget {
public:
    explicit UpdateProgress(QWidget* parent = nullptr);

    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return fraction_; }
    QSize sizeHint() const override { return {200, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> fraction_;
};

} // namespace retro
