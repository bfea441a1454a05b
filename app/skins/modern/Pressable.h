#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

namespace modern {

// What every modern button shares: a tap runs its action; without an action it is inert (no press or
// hover reaction, taps ignored, drawn the same); a tooltip after the pointer rests; and it reads to
// accessibility as a button with its name and, for the segments and navigation items, as selected or
// not. Subclasses only paint, asking hovered() and pressed().
class Pressable : public QWidget {
    Q_OBJECT

public:
    explicit Pressable(QWidget* parent = nullptr);

    void setAction(std::function<void()> action);
    bool inert() const { return !action_; }
    // Shown as plain text after the pointer rested for the delay.
    void setTip(const QString& tip, int delayMs = 500);
    const QString& tip() const { return tip_; }
    // Makes the control announce whether it is selected.
    void setSelected(bool selected);
    bool selectable() const { return selectable_; }
    bool selected() const { return selected_; }
    // Runs the action as a tap would.
    void press();

protected:
    bool hovered() const { return hovered_; }
    bool pressed() const { return pressed_; }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);
    void showTip();

    std::function<void()> action_;
    QString tip_;
    QTimer tipTimer_;
    bool hovered_ = false;
    bool pressed_ = false;
    bool selectable_ = false;
    bool selected_ = false;
};

} // namespace modern
