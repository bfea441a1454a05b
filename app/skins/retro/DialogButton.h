#pragma once

#include "skins/TextPainter.h"

#include <QAbstractButton>

#include <functional>

namespace retro {

// A dialog's button: rounded, framed, its label centred; the primary one wears a second, thicker ring.
// Without an action it looks the same and does nothing.
class DialogButton : public QAbstractButton {
public:
    DialogButton(const QString& label, std::function<void()> action, bool primary, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const { return label_.text(); }
    bool primary() const { return primary_; }
    void setPrimary(bool primary);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyRing();

    TextPainter label_;
    bool primary_;
};

} // namespace retro
