#include "skins/modern/FilterChip.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

#include <cmath>

namespace modern {

namespace {

constexpr int chipHeight = 32;
constexpr int padding = 12;
constexpr int square = 8;
constexpr int gap = 6;

} // namespace

FilterChip::FilterChip(std::function<void()> action, QWidget* parent) : LabelledButton(parent) {
    label_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    count_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    count_.setStyle(mono(11, 400, Palette::labelText));
    setAction(std::move(action));
    setSelected(false);
}

void FilterChip::setChip(const QString& label, const QString& count, std::optional<QColor> colour, bool selected) {
    const bool changed =
        label_.text() != label || count_.text() != count || colour_ != colour || this->selected() != selected;
    setLabel(label);
    label_.setStyle(sora(13, selected ? 600 : 500, selected ? Palette::text : Palette::softText));
    count_.setText(count);
    colour_ = colour;
    setSelected(selected);
    if (changed) {
        updateGeometry();
        update();
    }
}

QSize FilterChip::sizeHint() const {
    int width = 2 * padding + static_cast<int>(std::ceil(label_.naturalWidth()));
    if (colour_) {
        width += square + gap;
    }
    if (!count_.text().isEmpty()) {
        width += gap + static_cast<int>(std::ceil(count_.naturalWidth()));
    }
    return {width, chipHeight};
}

void FilterChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool on = selected();
    const QColor border = on ? colour_.value_or(Palette::violet) : Palette::border;
    const QColor fill = on ? Palette::highlight : (hovered() ? Palette::raised : Palette::well);
    paintPill(painter, QRectF(rect()), fill, border, on ? 1.5 : 1.0);
    qreal x = padding;
    if (colour_) {
        paintBox(painter, QRectF(x, (chipHeight - square) / 2.0, square, square), 2.0, *colour_);
        x += square + gap;
    }
    const qreal labelWidth = std::ceil(label_.naturalWidth());
    label_.paint(painter, QRectF(x, 0, labelWidth, this->height()));
    if (!count_.text().isEmpty()) {
        count_.paint(painter, QRectF(x + labelWidth + gap, 0, width() - x - labelWidth - gap, this->height()));
    }
}

} // namespace modern
