#pragma once

#include "skins/TextStyle.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;

// Lays out and paints one text in a style: its line height and letter spacing, wrapped at word
// boundaries or kept to at most a number of lines, the last one cut with an ellipsis. The text is
// always plain: markup and "&" show as they are written. The layout is kept until the text, the style,
// the limit or the width changes, so painting the same text again costs only the drawing. Both skins
// draw every text through it. UI thread only.
class TextPainter {
public:
    TextPainter() = default;
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // Each setter reports whether anything changed.
    bool setText(const QString& text);
    bool setStyle(const TextStyle& style);
    // 0 lets the text take as many lines as it needs; 1 keeps it to one line without wrapping.
    bool setMaxLines(int lines);
    // Horizontal alignment of each line in the width, and vertical alignment in the painted rectangle.
    bool setAlignment(Qt::Alignment alignment);

    const QString& text() const { return text_; }
    const TextStyle& style() const { return style_; }
    int maxLines() const { return maxLines_; }
    Qt::Alignment alignment() const { return alignment_; }

    qreal lineHeight() const;
    // The width of the widest line when nothing wraps.
    qreal naturalWidth() const;
    // The text's size laid out in the width, at least one line high.
    QSizeF size(qreal width) const;
    // Whether the text had to be cut to fit the width.
    bool elided(qreal width) const;
    // The lines shown at the width, the cut one with its ellipsis.
    QStringList lines(qreal width) const;
    void paint(QPainter& painter, const QRectF& rect) const;

private:
    void invalidate();
    // The layout was made with the faces of another language.
    void followHanFaces() const;
    void layOut(qreal width) const;

    QString text_;
    TextStyle style_;
    int maxLines_ = 1;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignTop;

    mutable bool laidOut_ = false;
    mutable qreal width_ = 0.0;
    mutable std::unique_ptr<QTextLayout> body_;
    // The last line when the text was cut.
    mutable std::unique_ptr<QTextLayout> tail_;
    mutable int lineCount_ = 0;
    mutable qreal naturalWidth_ = -1.0;
    mutable int generation_ = 0;
};
