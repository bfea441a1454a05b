#include "skins/modern/Blur.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace modern {

namespace {

// The widths of three box blurs whose sum of variances matches sigma.
std::array<int, 3> boxWidths(qreal sigma) {
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0);
    const int small = static_cast<int>(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < 3; ++i) {
        widths[i] = i < small ? lower : upper;
    }
    return widths;
}

// One box pass along a line of `count` pixels `stride` apart, from `in` to `out`.
void boxLine(const quint32* in, quint32* out, int count, int stride, int radius) {
    const int window = 2 * radius + 1;
    std::array<int, 4> sum{};
    const auto add = [&](quint32 pixel, int sign) {
        for (int c = 0; c < 4; ++c) {
            sum[c] += sign * static_cast<int>((pixel >> (8 * c)) & 0xFF);
        }
    };
    // Pixels outside the line count as transparent.
    for (int i = 0; i <= std::min(radius, count - 1); ++i) {
        add(in[i * stride], 1);
    }
    for (int i = 0; i < count; ++i) {
        quint32 pixel = 0;
        for (int c = 0; c < 4; ++c) {
            pixel |= static_cast<quint32>(std::clamp(sum[c] / window, 0, 255)) << (8 * c);
        }
        out[i * stride] = pixel;
        if (const int next = i + radius + 1; next < count) {
            add(in[next * stride], 1);
        }
        if (const int last = i - radius; last >= 0) {
            add(in[last * stride], -1);
        }
    }
}

} // namespace

void blurImage(QImage& image, qreal sigma) {
    if (sigma <= 0.0 || image.isNull()) {
        return;
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    std::vector<quint32> scratch(static_cast<std::size_t>(width) * height);
    auto* pixels = reinterpret_cast<quint32*>(image.bits());
    // 32-bit rows have no padding: the stride is the width.
    const int stride = width;
    for (int box : boxWidths(sigma)) {
        const int radius = (box - 1) / 2;
        // A box one pixel wide leaves the image as it is.
        if (radius == 0) {
            continue;
        }
        for (int y = 0; y < height; ++y) {
            boxLine(pixels + y * stride, scratch.data() + static_cast<std::size_t>(y) * width, width, 1, radius);
        }
        for (int x = 0; x < width; ++x) {
            boxLine(scratch.data() + x, pixels + x, height, width, radius);
        }
    }
}

namespace {

// a towards b by w/256, two channels at a time.
inline quint32 mix(quint32 a, quint32 b, quint32 w) {
    const quint32 v = 256 - w;
    const quint32 redBlue = (((a & 0xFF00FF) * v + (b & 0xFF00FF) * w) >> 8) & 0xFF00FF;
    const quint32 alphaGreen = (((a >> 8) & 0xFF00FF) * v + ((b >> 8) & 0xFF00FF) * w) & 0xFF00FF00;
    return redBlue | alphaGreen;
}

// Where a target pixel falls between two source pixels, and the weight of the second in 256ths.
quint32 place(int target, int factor, int size, int& first, int& second) {
    const double at = std::max(0.0, (target + 0.5) / factor - 0.5);
    first = std::min(static_cast<int>(at), size - 1);
    second = std::min(first + 1, size - 1);
    return static_cast<quint32>((at - first) * 256.0);
}

// Fills `result` with the image enlarged `factor` times, each pixel passed through `compose`. The
// result may be smaller than the enlargement, which is then cut at its right and bottom edges. Only
// the result's rows from top to bottom are filled.
template <typename Compose>
void spread(const QImage& image, int factor, QImage& result, int top, int bottom, Compose&& compose) {
    const int width = image.width();
    const int height = image.height();
    // Out of the loops: QImage's size getters are calls into the library.
    const int across = result.width();
    const int down = result.height();
    std::vector<int> lefts(static_cast<std::size_t>(across));
    std::vector<int> rights(lefts.size());
    std::vector<quint32> weights(lefts.size());
    for (int x = 0; x < across; ++x) {
        const auto i = static_cast<std::size_t>(x);
        weights[i] = place(x, factor, width, lefts[i], rights[i]);
    }
    // Each target row blends two source rows once, then spreads that row across.
    std::vector<quint32> between(static_cast<std::size_t>(width));
    for (int y = std::max(top, 0); y <= std::min(bottom, down - 1); ++y) {
        int top = 0;
        int bottom = 0;
        const quint32 wy = place(y, factor, height, top, bottom);
        const auto* upper = reinterpret_cast<const quint32*>(image.constScanLine(top));
        const auto* lower = reinterpret_cast<const quint32*>(image.constScanLine(bottom));
        for (int x = 0; x < width; ++x) {
            between[static_cast<std::size_t>(x)] = mix(upper[x], lower[x], wy);
        }
        auto* row = reinterpret_cast<quint32*>(result.scanLine(y));
        for (int x = 0; x < across; ++x) {
            const auto i = static_cast<std::size_t>(x);
            const quint32 left = between[static_cast<std::size_t>(lefts[i])];
            const quint32 right = between[static_cast<std::size_t>(rights[i])];
            // Most of a glow is clear: nothing to blend there.
            row[x] = compose((left | right) == 0 ? 0 : mix(left, right, weights[i]));
        }
    }
}

// x times a/255 in each of the four channels, rounded as QPainter rounds when it blends.
quint32 byteMultiply(quint32 x, quint32 a) {
    quint32 result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const quint32 t = ((x >> shift) & 0xFF) * a;
        result |= (((t + (t >> 8) + 0x80) >> 8) & 0xFF) << shift;
    }
    return result;
}

} // namespace

QImage enlarged(const QImage& source, int factor) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(image.width() * factor, image.height() * factor, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) {
        spread(image, factor, result, 0, result.height() - 1, [](quint32 pixel) { return pixel; });
    }
    return result;
}

void enlargeOnto(const QImage& source, int factor, QRgb backdrop, QImage& target, int top, int bottom) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || target.isNull()) {
        return;
    }
    // What is left of the backdrop under each opacity of the glow.
    std::array<quint32, 256> under{};
    for (quint32 alpha = 0; alpha < 256; ++alpha) {
        under[alpha] = byteMultiply(backdrop | 0xFF000000U, 255 - alpha);
    }
    spread(image, factor, target, top, bottom, [&under](quint32 pixel) { return pixel + under[pixel >> 24]; });
}

void paintBlurred(QPainter& painter, const QPainterPath& path, const QPen& pen, const QBrush& brush, qreal sigma,
                  qreal opacity, qreal scale) {
    const qreal spread = 3.0 * sigma + (pen.style() == Qt::NoPen ? 0.0 : pen.widthF() / 2.0);
    const QRectF area = path.boundingRect().adjusted(-spread, -spread, spread, spread);
    const QSize size(static_cast<int>(std::ceil(area.width() * scale)),
                     static_cast<int>(std::ceil(area.height() * scale)));
    if (size.isEmpty()) {
        return;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter inner(&image);
        inner.setRenderHint(QPainter::Antialiasing);
        inner.scale(scale, scale);
        inner.translate(-area.topLeft());
        inner.setPen(pen);
        inner.setBrush(brush);
        inner.drawPath(path);
    }
    blurImage(image, sigma * scale);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(area.topLeft(), QSizeF(size) / scale), image);
    painter.restore();
}

} // namespace modern
