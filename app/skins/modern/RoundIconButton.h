#pragma once

#include "skins/IconFont.h"
#include "skins/modern/Pressable.h"

namespace modern {

// A round button: plain ones on the highlight colour with the icon in the text colour; accent ones on
// the accent gradient with the icon in the window colour, the large main one over a soft pink shadow.
class RoundIconButton : public Pressable {
public:
    RoundIconButton(Icon icon, int diameter, bool accent, std::function<void()> action, QWidget* parent = nullptr);

    void setIcon(Icon icon);
    Icon icon() const { return icon_; }
    void setTooltip(const QString& tooltip);
    // The circle inside the widget, which leaves the large button room for its shadow.
    QRectF circle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon icon_;
    int diameter_;
    bool accent_;
    int room_;
};

} // namespace modern
