#pragma once

#include "skins/modern/LabelledButton.h"

namespace modern {

// A row with an 18 px check box and a label; the whole row toggles.
class CheckOption : public LabelledButton {
public:
    CheckOption(std::function<void()> action, QWidget* parent = nullptr);

    void setChecked(bool checked);
    bool checked() const { return checked_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool checked_ = false;
};

} // namespace modern
