#pragma once

#include "skins/IconFont.h"
#include "skins/modern/Pressable.h"

namespace modern {

// A 44 px icon button without a fill, its icon in muted text.
class FlatIconButton : public Pressable {
public:
    FlatIconButton(Icon icon, std::function<void()> action, QWidget* parent = nullptr);

    void setTooltip(const QString& tooltip);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon icon_;
};

} // namespace modern
