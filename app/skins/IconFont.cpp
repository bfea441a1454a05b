#include "skins/IconFont.h"

#include <QFontDatabase>
#include <QPainter>

#include <cmath>

namespace {

const QString family = QStringLiteral("Material Icons");
const QString debianFile =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

// Fontconfig normally knows the installed font already; a fresh font cache may not, so the file is
// registered by hand then.
bool loaded() {
    static const bool found = [] {
        if (QFontDatabase::families().contains(family)) {
            return true;
        }
        return QFontDatabase::addApplicationFont(debianFile) >= 0;
    }();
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
