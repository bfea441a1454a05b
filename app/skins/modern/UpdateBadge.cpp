#include "skins/modern/UpdateBadge.h"

#include "skins/IconFont.h"
#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/UpdateDialog.h"

#include <QPainter>

#include <cmath>

namespace modern {

namespace {

constexpr int padding = 16;
constexpr int iconSize = 18;
constexpr int gap = 8;

} // namespace

UpdateBadge::UpdateBadge(Updates& updates, QWidget* parent) : LabelledButton(parent) {
    label_.setStyle(sora(14, 600, Palette::window));
    label_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAction([this, &updates] { showUpdates(this, updates); });
}

QSize UpdateBadge::sizeHint() const {
    return {2 * padding + iconSize + gap + static_cast<int>(std::ceil(label_.naturalWidth())), 44};
}

void UpdateBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBox(painter, QRectF(rect()), 14.0, accentGradient());
    paintIcon(painter, QRectF(padding, 0, iconSize, height()), Icon::update, Palette::window, iconSize);
    label_.paint(painter, QRectF(padding + iconSize + gap, 0, width() - 2 * padding - iconSize - gap, height()));
}

} // namespace modern
