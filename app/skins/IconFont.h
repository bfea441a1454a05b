#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

// The glyphs of the Material Icons font (Debian's fonts-material-design-icons-iconfont) that the
// skins draw, by their code points.
enum class Icon : char16_t {
    add = 0xe145,
    addToQueue = 0xe05c,
    album = 0xe019,
    archive = 0xe149,
    arrowUp = 0xe5d8,
    chevronLeft = 0xe5cb,
    chevronRight = 0xe5cc,
    close = 0xe5cd,
    download = 0xe2c4,
    edit = 0xe3c9,
    equalizer = 0xe01d,
    expandLess = 0xe5ce,
    expandMore = 0xe5cf,
    file = 0xe24d,
    folder = 0xe2c8,
    forward10 = 0xe056,
    home = 0xe88a,
    library = 0xe030,
    moreVert = 0xe5d4,
    musicNote = 0xe405,
    pause = 0xe034,
    play = 0xe037,
    playlist = 0xe03d,
    playlistAdd = 0xe03b,
    playlistPlay = 0xe05f,
    radioChecked = 0xe837,
    radioUnchecked = 0xe836,
    refresh = 0xe5d5,
    remove = 0xe15d,
    replay10 = 0xe059,
    reset = 0xf053,
    save = 0xe161,
    search = 0xe8b6,
    settings = 0xe8b8,
    skipNext = 0xe044,
    skipPrevious = 0xe045,
    stop = 0xe047,
    subsongArrow = 0xe5da,
    trash = 0xe872,
    tune = 0xe429,
    update = 0xe923,
    volume = 0xe050,
};

// The icon font at a pixel size; registered from the system's font folder on first use.
QFont iconFont(qreal pixelSize);
// Whether the icon font could be found.
bool iconFontAvailable();
// Draws the icon centred in the rectangle.
void paintIcon(QPainter& painter, const QRectF& rect, Icon icon, const QColor& color, qreal pixelSize);
