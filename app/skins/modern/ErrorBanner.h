#pragma once

#include "skins/TextPainter.h"

#include <QWidget>

namespace modern {

// The controller's message while it holds one: the error colours, the text on as many lines as it
// needs, shown as written.
class ErrorBanner : public QWidget {
public:
    explicit ErrorBanner(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_.text(); }
    const TextPainter& textPainter() const { return text_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextPainter text_;
};

} // namespace modern
