#include "skins/modern/LabelledButton.h"

namespace modern {

void LabelledButton::setLabel(const QString& label) {
    if (label_.setText(label)) {
        setAccessibleName(label);
        updateGeometry();
        update();
    }
}

} // namespace modern
