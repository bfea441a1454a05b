#include "skins/TextView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

TextView::TextView(const TextStyle& style, int maxLines, QWidget* parent) : QWidget(parent) {
    text_.setStyle(style);
    text_.setMaxLines(maxLines);
    setSizePolicy(maxLines == 1 ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TextView::changed(bool sizeToo) {
    update();
    if (sizeToo) {
        updateGeometry();
    }
}

void TextView::setText(const QString& text) {
    const qreal before = text_.naturalWidth();
    if (text_.setText(text)) {
        setAccessibleName(text);
        changed(text_.maxLines() != 1 || text_.naturalWidth() != before);
    }
}

void TextView::setStyle(const TextStyle& style) {
    if (text_.setStyle(style)) {
        changed(true);
    }
}

void TextView::setMaxLines(int lines) {
    if (text_.setMaxLines(lines)) {
        changed(true);
    }
}

void TextView::setAlignment(Qt::Alignment alignment) {
    if (text_.setAlignment(alignment)) {
        changed(false);
    }
}

QSize TextView::sizeHint() const {
    const qreal width = text_.naturalWidth();
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(text_.size(width + 1.0).height()))};
}

// Narrower than its text, a single line is cut and several lines wrap.
QSize TextView::minimumSizeHint() const {
    return {0, static_cast<int>(std::ceil(text_.lineHeight()))};
}

bool TextView::hasHeightForWidth() const {
    return text_.maxLines() != 1;
}

// Layouts ask at their own width, which may be more than the view ever gets.
int TextView::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(text_.size(std::min(width, maximumWidth())).height()));
}

void TextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    text_.paint(painter, rect());
}
