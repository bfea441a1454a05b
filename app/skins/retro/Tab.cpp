#include "Tab.h"

#include "Icons.h"
#include "Palette.h"
#include "PixelIconPainter.h"
#include "TextStyles.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace retro {

namespace {

constexpr int padding = 14;
constexpr int countGap = 8;
constexpr int arrowGap = 6;
constexpr int arrow = 16;
constexpr int edge = 2;

int textWidth(const TextPainter& text) {
    return static_cast<int>(std::ceil(text.naturalWidth()));
}

} // namespace

Tab::Tab(bool menuArrow, QWidget* parent) : QAbstractButton(parent), menuArrow_(menuArrow) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label_.setStyle(silk(12));
    label_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    count_.setStyle(vt(22));
    count_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void Tab::sync(const QString& label, const std::optional<QString>& count, bool selected) {
    bool changed = label_.setText(label);
    changed = count_.setText(count.value_or(QString())) || changed;
    if (changed) {
        setAccessibleName(count ? label + QLatin1Char(' ') + *count : label);
        updateGeometry();
        update();
    }
    if (isChecked() != selected) {
        setChecked(selected);
        update();
    }
}

std::optional<QString> Tab::count() const {
    return count_.text().isEmpty() ? std::nullopt : std::optional(count_.text());
}

QSize Tab::sizeHint() const {
    int content = textWidth(label_);
    if (!count_.text().isEmpty()) {
        content += countGap + textWidth(count_);
    }
    if (menuArrow_) {
        content += arrowGap + arrow;
    }
    return {std::min(maxWidth, padding + content + padding + edge), 36};
}

void Tab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool selected = isChecked();
    const QRgb ground = selected ? palette::ink : palette::paper;
    const QRgb ink = selected ? palette::paper : palette::ink;
    painter.fillRect(rect(), QColor::fromRgba(ground));
    painter.fillRect(QRect(width() - edge, 0, edge, height()), QColor::fromRgba(palette::ink));

    // The label gives way to the count and the arrow when the tab is at its widest.
    int tail = 0;
    if (!count_.text().isEmpty()) {
        tail += countGap + textWidth(count_);
    }
    if (menuArrow_) {
        tail += arrowGap + arrow;
    }
    const int labelWidth = std::max(0, std::min(textWidth(label_), width() - edge - 2 * padding - tail));
    label_.setStyle(label_.style().withColor(QColor::fromRgba(ink)));
    label_.paint(painter, QRectF(padding, 0, labelWidth, height()));
    int x = padding + labelWidth;
    if (!count_.text().isEmpty()) {
        x += countGap;
        count_.setStyle(count_.style().withColor(QColor::fromRgba(ink)));
        count_.paint(painter, QRectF(x, 0, textWidth(count_), height()));
        x += textWidth(count_);
    }
    if (menuArrow_) {
        painter.translate(x + arrowGap, (height() - arrow) / 2);
        PixelIconPainter(icons::menuDown.cells, ink, icons::menuDown.grid).paint(painter, QSizeF(arrow, arrow));
    }
}

} // namespace retro
