#include "SkinIcon.h"

#include "SkinIconEngine.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// One character per cell: ink frame and shadow, paper body, a lavender title stripe, a pink foot and
// the note in ink; blanks stay transparent.
constexpr std::array<const char*, 16> retroCells = {
    "###############.", //
    "#LLLLLLLLLLLLL##", //
    "#LLLLLLLLLLLLL##", //
    "#-------------##", //
    "#-------##----##", //
    "#-------#-#---##", //
    "#-------#--#--##", //
    "#-------#--#--##", //
    "#-------#-#---##", //
    "#-----###-----##", //
    "#----####-----##", //
    "#----###------##", //
    "#-------------##", //
    "#PPPPPPPPPPPPP##", //
    "################", //
    ".###############", //
};

QColor retroColour(char cell) {
    switch (cell) {
    case '#':
        return QColor(0x11, 0x11, 0x11);
    case '-':
        return Qt::white;
    case 'L':
        return QColor(0xB8, 0xA9, 0xE8);
    case 'P':
        return QColor(0xF3, 0xA6, 0xC8);
    default:
        return Qt::transparent;
    }
}

QImage blank(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QImage modernIconImage(int size) {
    QImage image = blank(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size, size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x0C, 0x0B, 0x10));
    painter.drawRoundedRect(QRectF(0.02, 0.02, 0.96, 0.96), 0.22, 0.22);

    // The skin's accent gradient across the note's box.
    QLinearGradient accent(0.27, 0.2, 0.78, 0.8);
    accent.setColorAt(0, QColor(0xFF, 0x8A, 0x3D));
    accent.setColorAt(0.5, QColor(0xEC, 0x4F, 0x8F));
    accent.setColorAt(1, QColor(0x8B, 0x5C, 0xF6));
    painter.setBrush(accent);
    // The head, tilted as in print, the stem on its right and a flag curling down from the top.
    painter.save();
    painter.translate(0.42, 0.68);
    painter.rotate(-22);
    painter.drawEllipse(QPointF(0, 0), 0.15, 0.105);
    painter.restore();
    const double stemLeft = 0.505;
    const double stemRight = 0.575;
    painter.drawRect(QRectF(stemLeft, 0.2, stemRight - stemLeft, 0.46));
    QPainterPath flag;
    flag.moveTo(stemRight - 0.01, 0.2);
    flag.cubicTo(stemRight + 0.03, 0.32, 0.78, 0.33, 0.72, 0.58);
    flag.cubicTo(0.71, 0.43, stemRight + 0.02, 0.41, stemRight - 0.01, 0.36);
    flag.closeSubpath();
    painter.drawPath(flag);
    return image;
}

QImage retroIconImage(int size) {
    QImage image = blank(size);
    QPainter painter(&image);
    // Aliased fills of fractional cells cover pixel i when floor(x1 + 0.5) <= i < floor(x2 + 0.5).
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double cell = size / 16.0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QColor colour = retroColour(retroCells[static_cast<std::size_t>(y)][x]);
            if (colour.alpha() != 0) {
                painter.fillRect(QRectF(x * cell, y * cell, cell, cell), colour);
            }
        }
    }
    return image;
}

const QIcon& skinIcon(bool retro) {
    // Made the first time each is asked for. Never destroyed: an icon must not outlive the
    // QGuiApplication.
    if (retro) {
        static const QIcon* pixel = new QIcon(new SkinIconEngine(retroIconImage));
        return *pixel;
    }
    static const QIcon* modern = new QIcon(new SkinIconEngine(modernIconImage));
    return *modern;
}
