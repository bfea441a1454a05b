#pragma once

#include <QPalette>

class QMenu;

namespace retro {

// The skin's colours for Qt's own drawing: ink on paper, lavender selection.
const QPalette& theme();
// Paper tooltips in a 2-pixel ink border; tooltips are global, so the skin sets them when it is built.
void styleToolTips();
// Every menu of the skin: a paper panel with a 2-pixel ink border, square, entries 220 × 32 at least.
void styleMenu(QMenu& menu);

// How a menu entry in these states is drawn.
struct MenuStates {
    bool disabled = false;
    bool hovered = false;
    bool focused = false;
};
bool menuHighlighted(MenuStates states);
QRgb menuForeground(MenuStates states);

} // namespace retro
