#pragma once

#include "skins/TextPainter.h"

#include <QAbstractButton>

#include <functional>

namespace retro {

// An item of the menu bar: its label centred, inverted while the pointer is over it.
class MenuItem : public QAbstractButton {
public:
    explicit MenuItem(std::function<void()> action, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const { return label_.text(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextPainter label_;
};

} // namespace retro
