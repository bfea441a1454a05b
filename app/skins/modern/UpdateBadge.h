#pragma once

#include "skins/modern/LabelledButton.h"

class Updates;

namespace modern {

// The header's notice of a found update, with the download's percentage while it runs; a click
// opens the update dialog.
class UpdateBadge : public LabelledButton {
public:
    explicit UpdateBadge(Updates& updates, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace modern
