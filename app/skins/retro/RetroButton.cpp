#include "RetroButton.h"

#include "Palette.h"
#include "PixelIconPainter.h"

#include "skins/TextPainter.h"

#include <QPainter>

#include <cmath>
#include <memory>

namespace retro {

RetroButton::RetroButton(int width, Content content, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), content_(std::move(content)) {
    setFixedSize(width, 44);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

RetroButton::Content RetroButton::icon(const PixelIconShape& shape, int size) {
    return [shape, size](QPainter& painter, const QRectF& rect, QRgb colour) {
        const QRectF area(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0, size, size);
        painter.save();
        painter.translate(std::round(area.x()), std::round(area.y()));
        PixelIconPainter(shape.cells, colour, shape.grid).paint(painter, QSizeF(size, size));
        painter.restore();
    };
}

RetroButton::Content RetroButton::text(const QString& text, const TextStyle& style) {
    auto layout = std::make_shared<TextPainter>();
    layout->setText(text);
    layout->setStyle(style);
    layout->setAlignment(Qt::AlignCenter);
    return [layout](QPainter& painter, const QRectF& rect, QRgb colour) {
        layout->setStyle(layout->style().withColor(QColor::fromRgba(colour)));
        layout->paint(painter, rect);
    };
}

void RetroButton::setLabel(const QString& label) {
    if (toolTip() != label) {
        setToolTip(label);
        setAccessibleName(label);
    }
}

void RetroButton::setActive(bool active) {
    if (active_ != active) {
        active_ = active;
        update();
    }
}

void RetroButton::setContent(Content content) {
    content_ = std::move(content);
    update();
}

void RetroButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(active_ ? palette::ink : palette::paper));
    content_(painter, QRectF(rect()), active_ ? palette::paper : palette::ink);
}

} // namespace retro
