#pragma once

#include "skins/TextPainter.h"

#include <QAbstractButton>

#include <functional>

namespace retro {

// A framed box that holds a cross when checked, then the label cut to fit; the whole row answers a tap.
// The owner sets the checked state; a tap only runs the action.
class CheckRow : public QAbstractButton {
public:
    explicit CheckRow(std::function<void()> action, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const { return label_.text(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    TextPainter label_;
};

} // namespace retro
