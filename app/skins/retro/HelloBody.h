#pragma once

#include "skins/TextPainter.h"

#include <QWidget>

namespace retro {

class PainterView;

// The mascot window's inside: on the dither, the speech bubble with its tail over the mascot, centred
// vertically and sized by the height. Short heights drop the bubble and show a larger mascot.
class HelloBody : public QWidget {
public:
    // What one band of heights shows.
    struct Band {
        int margin;
        // 0: no bubble.
        int maxLines;
        int tailGap;
        int mascot;
    };
    static Band band(int height);

    explicit HelloBody(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_.text(); }
    PainterView* mascot() const { return mascot_; }
    // The bubble's place, empty when it is not shown.
    QRect bubbleRect() const { return bubble_; }
    // The lines the bubble shows.
    QStringList bubbleLines() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    TextPainter text_;
    PainterView* mascot_;
    QRect bubble_;
    QRect tail_;
};

} // namespace retro
