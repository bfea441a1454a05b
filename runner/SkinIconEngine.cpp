#include "SkinIconEngine.h"

#include "SkinIcon.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

// The drawn size a pixmap of this size is made from, by area as Qt picks among an icon's pixmaps.
int drawnSizeFor(const QSize& size) {
    const qint64 wanted = qint64(size.width()) * size.height();
    for (int side : skinIconSizes) {
        if (qint64(side) * side >= wanted) {
            return side;
        }
    }
    return skinIconSizes.back();
}

} // namespace

SkinIconEngine::SkinIconEngine(QImage (*draw)(int)) : draw_(draw) {}

void SkinIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    painter->drawPixmap(rect, pixmap(rect.size() * painter->device()->devicePixelRatio(), mode, state));
}

QSize SkinIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    const int side = drawnSizeFor(size);
    QSize actual(side, side);
    if (actual.width() > size.width() || actual.height() > size.height()) {
        actual.scale(size, Qt::KeepAspectRatio);
    }
    return actual;
}

QPixmap SkinIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    if (size.isEmpty()) {
        return {};
    }
    QPixmap drawn = QPixmap::fromImage(draw_(drawnSizeFor(size)));
    const QSize actual = actualSize(size, mode, state);
    if (drawn.size() != actual) {
        drawn = drawn.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        QStyleOption option;
        option.palette = QApplication::palette();
        const QPixmap styled = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
        if (!styled.isNull()) {
            return styled;
        }
    }
    return drawn;
}

QList<QSize> SkinIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    QList<QSize> sizes;
    for (int side : skinIconSizes) {
        sizes.push_back(QSize(side, side));
    }
    return sizes;
}

QString SkinIconEngine::key() const {
    return QStringLiteral("SkinIconEngine");
}

QIconEngine* SkinIconEngine::clone() const {
    return new SkinIconEngine(draw_);
}
