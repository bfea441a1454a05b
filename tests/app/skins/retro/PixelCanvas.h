#pragma once

#include "skins/retro/Painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qz::test {

// The image a painter is expected to draw, built from logical rectangles with the rule of Qt's aliased
// fill: at device ratio r, device pixel i is covered exactly when floor(r·x1 + 0.5) <= i < floor(r·x2 + 0.5).
class PixelCanvas {
public:
    PixelCanvas(int width, int height, int ratio)
        : ratio_(ratio), image_(width * ratio, height * ratio, QImage::Format_ARGB32) {
        image_.fill(0);
    }

    void fill(double x1, double y1, double x2, double y2, QRgb colour) {
        const int left = std::max(device(x1), 0);
        const int right = std::min(device(x2), image_.width());
        const int top = std::max(device(y1), 0);
        const int bottom = std::min(device(y2), image_.height());
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                image_.setPixel(x, y, colour);
            }
        }
    }

    const QImage& image() const { return image_; }
    int ratio() const { return ratio_; }

private:
    int device(double v) const { return static_cast<int>(std::floor(v * ratio_ + 0.5)); }

    int ratio_;
    QImage image_;
};

// What the painter draws into a transparent area of width × height logical pixels at the ratio.
inline QImage paintedBy(const retro::Painter& painter, int width, int height, int ratio) {
    QImage image(width * ratio, height * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(0);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    painter.paint(p, QSizeF(width, height));
    p.end();
    image.setDevicePixelRatio(1);
    return image;
}

// Equal pixel for pixel; the first difference names its device pixel.
inline ::testing::AssertionResult samePixels(const QImage& expected, const QImage& actual) {
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure() << "sizes differ";
    }
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (expected.pixel(x, y) != actual.pixel(x, y)) {
                return ::testing::AssertionFailure() << "device pixel (" << x << ", " << y << "): expected " << std::hex
                                                     << expected.pixel(x, y) << ", painted " << actual.pixel(x, y);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace qz::test
