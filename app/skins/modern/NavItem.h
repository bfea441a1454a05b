#pragma once

#include "skins/IconFont.h"
#include "skins/modern/LabelledButton.h"

namespace modern {

// A 44 px navigation entry: an icon, a label cut with an ellipsis and an optional trailing view; the
// selected one on the highlight colour with an orange icon.
class NavItem : public LabelledButton {
public:
    static constexpr int rowHeight = 44;

    NavItem(Icon icon, std::function<void()> action, QWidget* parent = nullptr);

    void setNavSelected(bool selected);
    // Takes the view as a child at the entry's end; null removes the one shown.
    void setTrailing(QWidget* trailing);
    QWidget* trailing() const { return trailing_; }

    QSize sizeHint() const override { return {200, rowHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTrailing();

    Icon icon_;
    QWidget* trailing_ = nullptr;
};

} // namespace modern
