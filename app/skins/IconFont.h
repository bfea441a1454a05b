#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

// The glyphs of the Material Icons font (Debian's fonts-material-design-icons-iconfont) that the
// skins draw, by their code points.
enum class Icon : char16_t {
    add = 0xe145,
    album = 0xe019,
    chevronLeft = 0xe5cb,
    chevronRight = 0xe5cc,
    download = 0xe2c4,
    equalizer = 0xe01d,
    file = 0xe24d,
    folder = 0xe2c8,
    forward10 = 0xe056,
    library = 0xe030,
    musicNote = 0xe405,
    pause = 0xe034,
    play = 0xe037,
    playlist = 0xe03d,
    playlistAdd = 0xe03b,
    replay10 = 0xe059,
    reset = 0xf053,
    settings = 0xe8b8,
    skipNext = 0xe044,
    skipPrevious = 0xe045,
    volume = 0xe050,
};

// The icon font at a pixel size; registered from the system's font folder on first use.
QFont iconFont(qreal pixelSize);
// Whether the icon font could be found.
bool iconFontAvailable();
// Draws the icon centred in the rectangle.
void paintIcon(QPainter& painter, const QRectF& rect, Icon icon, const QColor& color, qreal pixelSize);
