#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace modern {

// A 6 px progress bar with round ends: the accent gradient across the fraction of the dark track, or,
// without a fraction, a violet segment running across it.
class UpdateProgress : public QWidget {
public:
    explicit UpdateProgress(QWidget* parent = nullptr);

    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return fraction_; }
    QSize sizeHint() const override { return {200, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<double> fraction_;
    QVariantAnimation run_;
};

} // namespace modern
