#pragma once

#include "skins/TextPainter.h"
#include "skins/TextStyle.h"

#include <QLineEdit>
#include <QWidget>

namespace retro {

// The look of every retro text field: paper in a square ink outline of 2 pixels, 3 while the field
// has the focus, the hint in pixel 15 grey while it is empty, and an optional control at its end.
class TextField : public QWidget {
public:
    explicit TextField(const TextStyle& style, QWidget* suffix = nullptr, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    void setHint(const QString& hint);
    const QString& hint() const { return hint_.text(); }
    QSize sizeHint() const override { return {240, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
    TextPainter hint_;
};

} // namespace retro
