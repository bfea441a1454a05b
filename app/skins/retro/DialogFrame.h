#pragma once

#include "skins/DialogFrameBase.h"

namespace retro {

// The frame of every retro dialog: a paper box in an ink border with a hard 4-pixel shadow, around a
// second, inset ink-bordered box that holds the title, the body and the actions. It fits the dialog
// again whenever what it holds changes size, so that new texts neither scroll nor leave a gap.
class DialogFrame : public DialogFrameBase {
public:
    static constexpr int shadow = 4;

    DialogFrame(int maximumWidth, QWidget* body, const std::vector<QWidget*>& actions, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace retro
