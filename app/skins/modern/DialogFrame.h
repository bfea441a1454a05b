#pragma once

#include "skins/DialogFrameBase.h"

namespace modern {

// The frame of every modern dialog, on the panel colour with a thin border and round corners.
class DialogFrame : public DialogFrameBase {
public:
    DialogFrame(int maximumWidth, QWidget* body, const std::vector<QWidget*>& actions, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace modern
