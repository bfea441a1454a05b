#pragma once

#include "skins/modern/LabelledButton.h"

namespace modern {

// A 40 px dialog button with a centred label: danger on the error border colour, primary on the
// border colour, plain without a fill.
class DialogButton : public LabelledButton {
public:
    enum class Kind { plain, primary, danger };

    DialogButton(Kind kind, std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
};

} // namespace modern
