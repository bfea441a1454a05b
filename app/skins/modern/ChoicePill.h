#pragma once

#include "skins/modern/LabelledButton.h"

#include <functional>

namespace modern {

// One of a row of choices: a rounded pill with a border; the selected one on the highlight colour
// with an orange border.
class ChoicePill : public LabelledButton {
public:
    ChoicePill(std::function<void()> action, QWidget* parent = nullptr);

    void setChoiceSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace modern
