#pragma once

#include "skins/IconFont.h"

#include <QWidget>

namespace modern {

// A rounded square on the accent gradient holding an icon in the window colour: the playlist page's
// and the empty library's mark.
class GradientTile : public QWidget {
public:
    GradientTile(Icon icon, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon icon_;
};

} // namespace modern
