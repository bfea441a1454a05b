#pragma once

#include "skins/modern/LabelledButton.h"

class Updates;

namespace modern {

// The running version beside the product's name; a click opens the update dialog, checking first
// while no update is known.
class VersionLabel : public LabelledButton {
public:
    explicit VersionLabel(Updates& updates, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace modern
