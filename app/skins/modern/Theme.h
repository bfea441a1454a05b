#pragma once

#include "skins/IconFont.h"

#include <QIcon>
#include <QPalette>

class QMenu;
class QScrollArea;

namespace modern {

// The skin's dark palette: orange as the highlight, violet selection, panels as the surface.
const QPalette& theme();
// Menus, tooltips: the raised colour with a 1 px border; menu entries at least 220 x 40 px in Sora 13.
void styleMenu(QMenu& menu);
// Applies the theme to the tooltips of the application while the modern skin is shown.
void styleToolTips();
// Makes the area a borderless vertical scroller of the column, with the skin's thin scroll bar.
void styleScrollColumn(QScrollArea& area, QWidget* column);
// An icon glyph as an image, for menu entries.
QIcon iconImage(Icon icon);

} // namespace modern
