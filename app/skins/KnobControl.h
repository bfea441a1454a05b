#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The rotary control for an amount from 0 to 1 that both skins use. It owns the input: keys (arrows
// step, Home and End go to the ends, held keys repeat), the wheel, a drag in any direction, a double
// click to 0, the focus and the accessible slider; the owner gives it a face to draw and the amount
// at every sync, and hears every new amount through onChange. Amounts the control reported since the
// owner's last sync add up, so a burst of events between two polls is not lost. It reports whole
// percentages, the amount its owner shows, so that steps of 0.05 add up to 0.5 and not to a hair below.
// UI thread only.
class KnobControl : public QWidget {
    Q_OBJECT

public:
    KnobControl(double step, std::function<void(double)> onChange, QWidget* parent = nullptr);

    // The owner's amount; forgets the amount reported since the last call.
    void setValue(double value);
    // The accessible label.
    void setLabel(const QString& label);
    // Takes the face as a child that covers the control and lets every pointer event through.
    void setFace(QWidget* face);

    double value() const { return value_; }
    // What the next input steps from: the amount reported last, else the owner's.
    double current() const { return pending_.value_or(value_); }
    const QString& label() const { return label_; }
    double step() const { return step_; }
    bool focused() const { return focused_; }
    QWidget* face() const { return face_; }

    // Clamps to 0..1, rounds to a whole percentage and reports the amount when it differs from the
    // current one.
    void set(double amount);
    // "0%" to "100%".
    static QString percent(double amount);

signals:
    void focusedChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setFocused(bool focused);
    // Moves by a fraction of a percent too: drags and the wheel add up until they reach the next one.
    void nudge(double by);

    double step_;
    std::function<void(double)> onChange_;
    double value_ = 0.0;
    std::optional<double> pending_;
    // Where the last drag or wheel step left the amount before rounding.
    std::optional<double> fine_;
    QString label_;
    bool focused_ = false;
    QWidget* face_ = nullptr;
    QPointF dragFrom_;
};
