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
    Chip(const TextStyle& style, const QColor& fill, int height, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_.text(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextPainter text_;
    QColor fill_;
    int height_;
};

} // namespace modern
