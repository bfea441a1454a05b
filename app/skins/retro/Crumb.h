#pragma once

#include "skins/TextPainter.h"

#include <QAbstractButton>

#include <functional>

namespace retro {

// A step of the library's folder path: the current folder in bold and inert, or an underlined link
// that opens its folder.
class Crumb : public QAbstractButton {
public:
    explicit Crumb(QWidget* parent = nullptr);

    // No action makes it the current folder.
    void sync(const QString& label, std::function<void()> open);
    const QString& label() const { return label_.text(); }
    bool current() const { return !open_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextPainter label_;
    std::function<void()> open_;
};

} // namespace retro
