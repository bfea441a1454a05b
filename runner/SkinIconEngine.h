#pragma once

#include <QIconEngine>
#include <QImage>

// An icon that draws each of its sizes when it is asked for one, and keeps none of them: the window
// system and the tray take their copies once, and eight kept sizes would hold about 300 KiB for the
// whole run. It answers like an icon holding the drawn sizes: the nearest size that is at least as
// large (else the largest), scaled down smoothly, and the style's look for modes other than normal.
class SkinIconEngine : public QIconEngine {
public:
    explicit SkinIconEngine(QImage (*draw)(int));

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine* clone() const override;

private:
    QImage (*draw_)(int);
};
