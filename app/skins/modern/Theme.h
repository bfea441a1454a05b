#pragma once

#include "skins/IconFont.h"

#include <QIcon>
#include <QPalette>

class QLabel;
class QListView;
class QMenu;
class QScrollArea;
class QScrollBar;

namespace modern {

// The skin's dark palette: orange as the highlight, violet selection, panels as the surface.
const QPalette& theme();
// Menus, tooltips: the raised colour with a 1 px border; menu entries at least 220 x 40 px in Sora 13.
void styleMenu(QMenu& menu);
// Tooltips on the raised colour in a 1 px border-colour frame, while the modern skin is shown.
void styleToolTips();
// Makes the area a borderless vertical scroller of the column, with the skin's thin scroll bar.
void styleScrollColumn(QScrollArea& area, QWidget* column);
// The skin's thin vertical scroll bar.
void styleScrollBar(QScrollBar& bar);
// A list that paints its own rows on the panel: no frame, selection or focus, pixel scrolling, the
// thin scroll bar, and hover reported to its delegate.
void styleList(QListView& list);
// An icon glyph in a label, for rows built of widgets.
QLabel* iconLabel(Icon icon, const QColor& colour, int size = 20);
// An icon glyph as an image, for menu entries.
QIcon iconImage(Icon icon);

} // namespace modern
