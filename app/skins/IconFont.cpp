#include "skins/IconFont.h"

#include <QFontDatabase>
#include <QPainter>

#include <cmath>

namespace {

const QString family = QStringLiteral("Material Icons");
const QString debianFile =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

// The TrueType file is registered by hand even when fontconfig knows the family: fontconfig may
// resolve it to the WOFF2 copy of the same font, which FreeType unpacks whole into the heap, while
// the TrueType file is only mapped. A fresh font cache may not know the family at all.
bool loaded() {
    static const bool found =
        QFontDatabase::addApplicationFont(debianFile) >= 0 || QFontDatabase::families().contains(family);
    return found;
}

} // namespace

bool iconFontAvailable() {
    return loaded();
}

QFont iconFont(qreal pixelSize) {
    loaded();
    QFont font(family);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void paintIcon(QPainter& painter, const QRectF& rect, Icon icon, const QColor& color, qreal pixelSize) {
    painter.save();
    painter.setFont(iconFont(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(static_cast<char16_t>(icon))));
    painter.restore();
}
