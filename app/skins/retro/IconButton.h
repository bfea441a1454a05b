#pragma once

#include "PixelIconShape.h"

#include "ActionButton.h"

namespace retro {

// A square box with a 16-pixel pixel icon in the middle: ink on paper, or paper on ink when inverted;
// the two swap while the pointer is over it. Without an action the icon is grey. The label is its
// tooltip and accessible name.
class IconButton : public ActionButton {
public:
    IconButton(const PixelIconShape& icon, int boxSize, bool inverted = false, QWidget* parent = nullptr);

    void setLabel(const QString& label);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PixelIconShape icon_;
    bool inverted_;
};

} // namespace retro
