#pragma once

#include "skins/TextPainter.h"

#include <QWidget>

namespace modern {

// A square on the accent gradient with two letters that name the playing format; with nothing current
// (the compact bar), a raised square with a note icon.
class InitialsTile : public QWidget {
public:
    // A large tile puts its letters in the bottom-left corner over a soft violet shadow; a small one
    // centres them.
    InitialsTile(int size, qreal letterSize, bool large, QWidget* parent = nullptr);

    // None shows the empty tile.
    void setInitials(const std::optional<QString>& initials);
    std::optional<QString> initials() const { return initials_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    bool large_;
    std::optional<QString> initials_;
    TextPainter letters_;
};

} // namespace modern
