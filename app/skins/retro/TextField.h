#pragma once

#include "skins/TextStyle.h"

#include <QWidget>

class QLineEdit;

namespace retro {

// The skin's text field: paper inside a square ink outline, 2 pixels, 3 while it has the focus; the
// hint in pixel 15 grey while it is empty; an optional control at its end.
class TextField : public QWidget {
public:
    explicit TextField(const TextStyle& style, QWidget* suffix = nullptr, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    void setHint(const QString& hint);
    QString hint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
};

} // namespace retro
