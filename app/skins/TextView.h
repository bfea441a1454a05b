#pragma once

#include "skins/TextPainter.h"

#include <QWidget>

// A text on screen, drawn by TextPainter: plain, in one style, kept to its line limit. Setting what it
// already shows changes nothing, so a view can set its texts at every sync without repainting.
class TextView : public QWidget {
public:
    explicit TextView(const TextStyle& style, int maxLines = 1, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setStyle(const TextStyle& style);
    void setMaxLines(int lines);
    void setAlignment(Qt::Alignment alignment);

    const QString& text() const { return text_.text(); }
    const TextStyle& style() const { return text_.style(); }
    const TextPainter& textPainter() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed(bool sizeToo);

    TextPainter text_;
};
