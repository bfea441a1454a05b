#include "skins/modern/VersionLabel.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/UpdateDialog.h"
#include "update/Updates.h"

#include <QPainter>

#include <cmath>

namespace modern {

VersionLabel::VersionLabel(Updates& updates, QWidget* parent) : LabelledButton(parent) {
    label_.setStyle(mono(12, 400, Palette::labelText));
    label_.setAlignment(Qt::AlignCenter);
    setLabel(updates.currentVersion());
    setAction([this, &updates] { showUpdates(this, updates, !updates.manifest().has_value()); });
}

QSize VersionLabel::sizeHint() const {
    return {static_cast<int>(std::ceil(label_.naturalWidth())) + 16, 28};
}

void VersionLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (hovered()) {
        paintBox(painter, QRectF(rect()), 8.0, Palette::raised);
    }
    label_.paint(painter, QRectF(rect()));
}

} // namespace modern
