#pragma once

#include <QImage>
#include <QWidget>

namespace qz::test {

// What the widget draws on its screen, one pixel per logical pixel: at a device pixel ratio above 1,
// the nearest device pixel of each logical one. Pixel tests then read logical coordinates at any scale.
inline QImage logicalGrab(QWidget& widget) {
    QImage image = widget.grab().toImage();
    if (image.devicePixelRatio() == 1.0) {
        return image;
    }
    image.setDevicePixelRatio(1.0);
    return image.scaled(widget.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace qz::test
