#include "skins/modern/Crumb.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

#include <cmath>

namespace modern {

namespace {

constexpr int icon = 18;

} // namespace

Crumb::Crumb(bool home, bool chevron, QWidget* parent) : LabelledButton(parent), home_(home), chevron_(chevron) {
    label_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

int Crumb::leading() const {
    return (chevron_ ? icon + 2 : 0) + (home_ ? icon + 6 : 0);
}

void Crumb::setCrumb(const QString& label, std::function<void()> open) {
    const bool current = !open;
    setLabel(label);
    label_.setStyle(sora(13, current ? 600 : 500, current ? Palette::text : Palette::mutedText));
    setAction(std::move(open));
    updateGeometry();
    update();
}

QSize Crumb::sizeHint() const {
    return {leading() + static_cast<int>(std::ceil(label_.naturalWidth())) + 8, 32};
}

void Crumb::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    qreal x = 0;
    if (chevron_) {
        paintIcon(painter, QRectF(x, 0, icon, height()), Icon::chevronRight, Palette::labelText, icon);
        x += icon + 2;
    }
    if (!current() && hovered()) {
        paintBox(painter, QRectF(x - 2, 2, width() - x + 2, height() - 4), 8.0, Palette::raised);
    }
    if (home_) {
        paintIcon(painter, QRectF(x, 0, icon, height()), Icon::home, current() ? Palette::text : Palette::mutedText,
                  icon);
        x += icon + 6;
    }
    label_.paint(painter, QRectF(x, 0, width() - x, height()));
}

} // namespace modern
