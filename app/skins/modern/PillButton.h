#pragma once

#include "skins/IconFont.h"
#include "skins/modern/LabelledButton.h"

namespace modern {

// A 44 px pill on the panel colour with an icon and a label in soft text.
class PillButton : public LabelledButton {
public:
    PillButton(Icon icon, std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon icon_;
};

} // namespace modern
