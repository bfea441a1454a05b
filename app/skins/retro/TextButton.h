#pragma once

#include "skins/TextPainter.h"

#include "ActionButton.h"

namespace retro {

// A small framed text button, 32 pixels tall. Without an action it is disabled: grey frame and text.
// Enabled, it inverts while pressed.
class TextButton : public ActionButton {
public:
    explicit TextButton(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const { return label_.text(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextPainter label_;
};

} // namespace retro
