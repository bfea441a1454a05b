#include "skins/TextPainter.h"

#include "skins/AppFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Line feeds become the layout's own line breaks.
QString prepared(const QString& text) {
    QString result = text;
    result.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return result;
}

} // namespace

bool TextPainter::setText(const QString& text) {
    if (text == text_) {
        return false;
    }
    text_ = text;
    invalidate();
    return true;
}

bool TextPainter::setStyle(const TextStyle& style) {
    if (style == style_) {
        return false;
    }
    style_ = style;
    invalidate();
    return true;
}

bool TextPainter::setMaxLines(int lines) {
    if (lines == maxLines_) {
        return false;
    }
    maxLines_ = lines;
    invalidate();
    return true;
}

bool TextPainter::setAlignment(Qt::Alignment alignment) {
    if (alignment == alignment_) {
        return false;
    }
    alignment_ = alignment;
    invalidate();
    return true;
}

void TextPainter::invalidate() {
    laidOut_ = false;
    naturalWidth_ = -1.0;
}

qreal TextPainter::lineHeight() const {
    if (style_.height) {
        return style_.size * *style_.height;
    }
    return QFontMetricsF(style_.font()).lineSpacing();
}

qreal TextPainter::naturalWidth() const {
    followHanFaces();
    if (naturalWidth_ < 0.0) {
        QTextLayout layout(prepared(text_), style_.font());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal widest = 0.0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(1e6);
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        naturalWidth_ = widest;
    }
    return naturalWidth_;
}

void TextPainter::followHanFaces() const {
    if (generation_ != hanFacesGeneration()) {
        generation_ = hanFacesGeneration();
        laidOut_ = false;
        naturalWidth_ = -1.0;
    }
}

void TextPainter::layOut(qreal width) const {
    followHanFaces();
    if (laidOut_ && width == width_) {
        return;
    }
    const QString text = prepared(text_);
    const QFont font = style_.font();
    QTextOption option(alignment_ & Qt::AlignHorizontal_Mask);
    option.setWrapMode(maxLines_ == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);

    // Find where the allowed lines start and whether the text goes on after the last of them.
    int cutAt = -1;
    {
        QTextLayout probe(text, font);
        probe.setTextOption(option);
        probe.beginLayout();
        int count = 0;
        for (QTextLine line = probe.createLine(); line.isValid(); line = probe.createLine()) {
            line.setLineWidth(width);
            ++count;
            if (maxLines_ > 0 && count == maxLines_) {
                const bool more = line.textStart() + line.textLength() < text.size();
                if (more || line.naturalTextWidth() > width) {
                    cutAt = line.textStart();
                }
                break;
            }
        }
        probe.endLayout();
    }

    const qreal height = lineHeight();
    body_ = std::make_unique<QTextLayout>(text, font);
    body_->setTextOption(option);
    body_->setCacheEnabled(true);
    body_->beginLayout();
    int count = 0;
    const int limit = cutAt >= 0 ? maxLines_ - 1 : (maxLines_ > 0 ? maxLines_ : std::numeric_limits<int>::max());
    while (count < limit) {
        QTextLine line = body_->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0.0, count * height + (height - line.height()) / 2.0));
        ++count;
    }
    body_->endLayout();

    tail_.reset();
    if (cutAt >= 0) {
        QString rest = text.mid(cutAt);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        tail_ = std::make_unique<QTextLayout>(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width), font);
        QTextOption single = option;
        single.setWrapMode(QTextOption::NoWrap);
        tail_->setTextOption(single);
        tail_->setCacheEnabled(true);
        tail_->beginLayout();
        QTextLine line = tail_->createLine();
        line.setLineWidth(width);
        line.setPosition(QPointF(0.0, count * height + (height - line.height()) / 2.0));
        tail_->endLayout();
        ++count;
    }
    lineCount_ = std::max(count, 1);
    width_ = width;
    laidOut_ = true;
}

QSizeF TextPainter::size(qreal width) const {
    layOut(width);
    return {std::min(naturalWidth(), width), lineCount_ * lineHeight()};
}

bool TextPainter::elided(qreal width) const {
    layOut(width);
    return tail_ != nullptr;
}

QStringList TextPainter::lines(qreal width) const {
    layOut(width);
    QStringList result;
    for (int i = 0; i < body_->lineCount(); ++i) {
        const QTextLine line = body_->lineAt(i);
        result.append(body_->text().mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
    }
    if (tail_) {
        result.append(tail_->text());
    }
    return result;
}

void TextPainter::paint(QPainter& painter, const QRectF& rect) const {
    layOut(rect.width());
    const qreal height = lineCount_ * lineHeight();
    qreal top = rect.top();
    if (alignment_ & Qt::AlignVCenter) {
        top += (rect.height() - height) / 2.0;
    } else if (alignment_ & Qt::AlignBottom) {
        top += rect.height() - height;
    }
    painter.save();
    painter.setPen(style_.color);
    body_->draw(&painter, QPointF(rect.left(), top));
    if (tail_) {
        tail_->draw(&painter, QPointF(rect.left(), top));
    }
    painter.restore();
}
