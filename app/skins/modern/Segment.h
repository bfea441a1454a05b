#pragma once

#include "skins/modern/LabelledButton.h"

namespace modern {

// One segment of a two-way switch: the selected one on the border colour in the text colour, the
// other without a fill in muted text. The owner decides whether the selected one still acts.
class Segment : public LabelledButton {
public:
    Segment(int height, qreal textSize, std::function<void()> action, QWidget* parent = nullptr);

    void setSegmentSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int height_;
    qreal textSize_;
};

} // namespace modern
