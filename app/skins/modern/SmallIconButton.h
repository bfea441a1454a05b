#pragma once

#include "skins/IconFont.h"
#include "skins/modern/Pressable.h"

namespace modern {

// A square icon button (32, 36 or 44 px) with a 20 px icon in muted text, in the track colour while it
// has no action.
class SmallIconButton : public Pressable {
public:
    SmallIconButton(Icon icon, int size, std::function<void()> action, QWidget* parent = nullptr);

    // The tooltip, which is also the accessible name.
    void setTooltip(const QString& tooltip);
    Icon icon() const { return icon_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon icon_;
    int size_;
};

} // namespace modern
