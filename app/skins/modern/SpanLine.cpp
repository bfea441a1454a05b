#include "skins/modern/SpanLine.h"

#include "skins/TextPainter.h"

#include <QPainter>

#include <cmath>

namespace modern {

SpanLine::SpanLine(QWidget* parent) : QWidget(parent) {}

void SpanLine::setSpans(const std::vector<TextSpan>& spans) {
    if (spans != spans_) {
        spans_ = spans;
        setAccessibleName(text());
        updateGeometry();
        update();
    }
}

QString SpanLine::text() const {
    QString whole;
    for (const TextSpan& span : spans_) {
        whole += span.text;
    }
    return whole;
}

QSize SpanLine::sizeHint() const {
    qreal width = 0;
    qreal height = 0;
    for (const TextSpan& span : spans_) {
        TextPainter text;
        text.setStyle(span.style);
        text.setText(span.text);
        width += text.naturalWidth();
        height = std::max(height, text.lineHeight());
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void SpanLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    qreal x = 0;
    for (const TextSpan& span : spans_) {
        TextPainter text;
        text.setStyle(span.style);
        text.setText(span.text);
        text.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        const qreal width = text.naturalWidth();
        text.paint(painter, QRectF(x, 0, width + 1, height()));
        x += width;
    }
}

} // namespace modern
