#pragma once

#include "skins/IconFont.h"
#include "skins/modern/LabelledButton.h"

namespace modern {

// A 36 px button with an icon and a label: primary on the accent gradient in the window colour,
// otherwise raised with a border in soft text. Without an action it looks the same and ignores taps.
class SmallButton : public LabelledButton {
public:
    SmallButton(Icon icon, bool primary, std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon icon_;
    bool primary_;
};

} // namespace modern
