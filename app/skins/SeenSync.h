#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class PlayerController;

// Runs a skin's sync at each notification of the controller while the skin can be seen: shown, in a
// window that is not minimised. A minimised window paints nothing, so its views need not follow the
// 33 ms poll; they catch up as soon as the window comes back.
class SeenSync : public QObject {
public:
    // Lives as long as the view, its parent.
    SeenSync(PlayerController& controller, QWidget& view, std::function<void()> sync);

    bool seen() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& view_;
    std::function<void()> sync_;
    // The window whose state changes are watched: the view's window when it was last shown.
    QPointer<QWidget> window_;
};
