#pragma once

#include "skins/TextPainter.h"

#include <QWidget>

#include <functional>

namespace retro {

// One voice: its number above, a tap mutes or unmutes it; "S" below, a tap solos it. A voice that is
// not heard shows its number grey over the dither.
class ChannelBox : public QWidget {
public:
    struct State {
        QString label;
        bool audible = true;
        bool muted = false;
        bool soloed = false;
        bool operator==(const State&) const = default;
    };

    static constexpr int upper = 28;
    static constexpr int lower = 16;
    static constexpr int boxHeight = 2 + upper + 2 + lower + 2;

    ChannelBox(int index, std::function<void()> tap, std::function<void()> solo, QWidget* parent = nullptr);

    void sync(const State& state, const QString& accessibleName, const QString& upperTip, const QString& lowerTip);
    const State& state() const { return state_; }
    const QString& tip(QPoint at) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool inUpper(QPoint at) const { return at.y() < 2 + upper + 1; }

    std::function<void()> tap_;
    std::function<void()> solo_;
    State state_;
    QString upperTip_;
    QString lowerTip_;
    TextPainter number_;
    TextPainter s_;
};

} // namespace retro
