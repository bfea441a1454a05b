#pragma once

#include "IconButton.h"

#include <QPointer>

#include <functional>

class QMenu;

namespace retro {

// An icon button of 32 pixels that opens the menu its entries fill, or closes it when it is open.
class IconMenu : public IconButton {
public:
    using Entries = std::function<void(QMenu&)>;

    IconMenu(const PixelIconShape& icon, Entries entries, bool inverted = false, QWidget* parent = nullptr);

    QMenu* menu() const { return menu_; }

private:
    void toggle();

    Entries entries_;
    QPointer<QMenu> menu_;
};

} // namespace retro
