#pragma once

#include "skins/TextPainter.h"
#include "skins/modern/TextStyles.h"

#include <QWidget>

namespace modern {

// A pill holding a short text: the track's chips on the highlight colour in Sora 12, the backend
// ids on the raised colour in JetBrainsMono.
class Chip : public QWidget {
public:
    explicit Chip(QWidget* parent = nullptr);
    // The padding lies on each side of the text.
    Chip(const TextStyle& style, const QColor& fill, int height, int padding = 12, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_.text(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextPainter text_;
    QColor fill_;
    int height_;
    int padding_;
};

} // namespace modern
