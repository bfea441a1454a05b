#include "skins/modern/ErrorBanner.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

#include <cmath>

namespace modern {

namespace {

constexpr int padding = 14;

} // namespace

ErrorBanner::ErrorBanner(QWidget* parent) : QWidget(parent) {
    text_.setStyle(sora(13, 400, Palette::errorText));
    text_.setMaxLines(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ErrorBanner::setText(const QString& text) {
    if (text_.setText(text)) {
        setAccessibleName(text);
        updateGeometry();
        update();
    }
}

QSize ErrorBanner::sizeHint() const {
    return {400, heightForWidth(400)};
}

int ErrorBanner::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(text_.size(std::max(1, width - 2 * padding)).height())) + 2 * padding - 4;
}

void ErrorBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBox(painter, rect(), 14.0, Palette::errorFill, Palette::errorBorder);
    text_.paint(painter, QRectF(rect()).adjusted(padding, padding - 2, -padding, -padding + 2));
}

} // namespace modern
