#pragma once

#include <QWidget>

#include <functional>

namespace retro {

// The volume slider: a teal-filled track and a paper thumb with a hard shadow. A press and every
// horizontal drag set the value at the pointer.
class PixelSlider : public QWidget {
    Q_OBJECT

public:
    explicit PixelSlider(std::function<void(double)> change, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return value_; }
    void setLabel(const QString& label);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setAt(double x);

    std::function<void(double)> change_;
    double value_ = 0.0;
};

} // namespace retro
