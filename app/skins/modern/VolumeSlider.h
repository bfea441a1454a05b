#pragma once

#include <QWidget>

#include <functional>

namespace modern {

// The volume slider: orange up to the thumb, the track colour after it, a thumb in the text colour.
// Every change while dragging goes to onChange; it reads to accessibility as a slider with the
// volume text the owner gives it.
class VolumeSlider : public QWidget {
    Q_OBJECT

public:
    explicit VolumeSlider(std::function<void(double)> onChange, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return value_; }
    void setValueText(const QString& text);
    const QString& valueText() const { return valueText_; }
    // Reports the value clamped to 0..1.
    void change(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double valueAt(qreal x) const;

    std::function<void(double)> onChange_;
    double value_ = 0.0;
    QString valueText_;
};

} // namespace modern
