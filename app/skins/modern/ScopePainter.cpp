#include "skins/modern/ScopePainter.h"

#include "skins/modern/Blur.h"
#include "skins/modern/Palette.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace modern {

namespace {

// The glow is drawn and blurred at a quarter of the size, then enlarged: at its softness that looks
// the same and costs a sixteenth.
constexpr int glowScale = 4;
// The trace's colour steps from orange to violet across the width.
constexpr int bands = 16;

QColor across(qreal x, qreal width, qreal alpha) {
    QColor colour = blend(Palette::orange, Palette::violet, width > 0 ? x / width : 0.0);
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// The points with one more wherever a segment crosses the border between two colour bands.
QPolygonF splitAtBands(const QPolygonF& points, qreal width) {
    QPolygonF split;
    split.reserve(points.size() + bands);
    const qreal band = width / bands;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i > 0 && band > 0) {
            const QPointF a = points[i - 1];
            const QPointF b = points[i];
            for (qreal edge = (std::floor(a.x() / band) + 1) * band; edge < b.x(); edge += band) {
                split.append(a + (b - a) * ((edge - a.x()) / (b.x() - a.x())));
            }
        }
        split.append(points[i]);
    }
    return split;
}

// Draws the trace as hairlines, band by band in the colour of its place, once for each offset, so
// that the offsets together give it its width. QPainter draws hairlines straight onto the pixels; a
// wide antialiased stroke of a thousand points goes through an outline whose filling costs twenty
// times more.
void drawHairlines(QPainter& painter, const QPolygonF& points, qreal width, qreal alpha,
                   std::initializer_list<QPointF> offsets) {
    const qreal band = width / bands;
    qsizetype start = 0;
    while (start + 1 < points.size()) {
        const qreal left = band > 0 ? std::floor(points[start].x() / band + 1e-9) * band : 0.0;
        qsizetype end = start + 1;
        while (end + 1 < points.size() && points[end].x() < left + band - 1e-9) {
            ++end;
        }
        painter.setPen(QPen(across(left + band / 2.0, width, alpha), 0.0));
        for (const QPointF& offset : offsets) {
            painter.translate(offset);
            painter.drawPolyline(points.data() + start, static_cast<int>(end - start + 1));
            painter.translate(-offset);
        }
        start = end;
    }
}

// The trace's points with the extra ones at the borders of the colour bands.
QPolygonF bandedTrace(const std::vector<float>& samples, int channel, const QSize& size) {
    return splitAtBands(ScopePainter::trace(samples, channel, QSizeF(size)), size.width());
}

// How far from a segment its pixels may reach: the trace's hairlines about 2 px; the glow also through
// the hairline's 4 px and the blur's three boxes at a quarter of the size, and the enlargement's filter.
constexpr qreal traceReach = 3;
constexpr qreal glowReach = 5 * glowScale;

// The runs of the trace that come within reach of the area: a segment farther away leaves none of
// its pixels there. A view scrolled mostly out of sight draws only the little that shows. Each run
// keeps one far segment at either end, since QPainter draws the ends of a line unlike its joins.
std::vector<QPolygonF> near(const QPolygonF& points, const QRectF& area, qreal reach) {
    const QRectF within = area.adjusted(-reach, -reach, reach, reach);
    const auto close = [&](qsizetype i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        return std::max(a.x(), b.x()) >= within.left() && std::min(a.x(), b.x()) <= within.right() &&
               std::max(a.y(), b.y()) >= within.top() && std::min(a.y(), b.y()) <= within.bottom();
    };
    std::vector<QPolygonF> runs;
    for (qsizetype i = 1; i < points.size(); ++i) {
        if (!close(i)) {
            continue;
        }
        qsizetype end = i;
        while (end + 1 < points.size() && close(end + 1)) {
            ++end;
        }
        const qsizetype first = std::max<qsizetype>(i - 2, 0);
        const qsizetype last = std::min(end + 1, points.size() - 1);
        runs.push_back(points.mid(first, last - first + 1));
        i = end;
    }
    return runs;
}

// The glow, about 7 px wide, blurred with a sigma of 4 px, at 30 %, at a quarter of the size.
QImage smallGlow(const std::vector<QPolygonF>& runs, const QSize& size) {
    QImage glow((size.width() + glowScale - 1) / glowScale, (size.height() + glowScale - 1) / glowScale,
                QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    {
        QPainter small(&glow);
        small.setRenderHint(QPainter::Antialiasing);
        for (const QPolygonF& points : runs) {
            // The points brought to the small size here rather than by the painter, which would map
            // each one through its transform on every stroke. A power of two scales them exactly.
            QPolygonF smaller(points.size());
            for (qsizetype i = 0; i < points.size(); ++i) {
                smaller[i] = points[i] / glowScale;
            }
            // One hairline at a quarter of the size is 4 px wide; the blur spreads it to the glow's width.
            drawHairlines(small, smaller, static_cast<qreal>(size.width()) / glowScale, 0.3, {QPointF(0, 0)});
        }
    }
    blurImage(glow, 4.0 / glowScale);
    return glow;
}

// The trace: three hairlines around the points make it 2 px wide in every direction.
void drawTrace(QPainter& painter, const std::vector<QPolygonF>& runs, qreal width) {
    painter.setRenderHint(QPainter::Antialiasing);
    for (const QPolygonF& points : runs) {
        drawHairlines(painter, points, width, 1.0, {QPointF(0, -0.6), QPointF(0.52, 0.3), QPointF(-0.52, 0.3)});
    }
}

const std::vector<float> silence;

} // namespace

ScopePainter::ScopePainter(int channel, QWidget* parent) : QWidget(parent), channel_(channel) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScopePainter::setSamples(const PlayerController::ScopeBuffer& samples) {
    if (samples != samples_) {
        samples_ = samples;
        update();
    }
}

QPolygonF ScopePainter::trace(const std::vector<float>& samples, int channel, const QSizeF& size) {
    const qreal w = size.width();
    const qreal mid = size.height() / 2.0;
    const std::size_t frames = samples.size() / 2;
    if (frames < 2) {
        return QPolygonF({QPointF(0.0, mid), QPointF(w, mid)});
    }
    QPolygonF points(static_cast<qsizetype>(frames));
    const qreal step = w / static_cast<qreal>(frames - 1);
    for (std::size_t i = 0; i < frames; ++i) {
        const float sample = samples[2 * i + static_cast<std::size_t>(channel)];
        // A sample that is not a number draws as silence.
        const qreal v = std::isfinite(sample) ? std::clamp(static_cast<qreal>(sample), -1.0, 1.0) : 0.0;
        points[static_cast<qsizetype>(i)] = QPointF(static_cast<qreal>(i) * step, mid - v * (mid - 4.0));
    }
    return points;
}

void ScopePainter::paint(QPainter& painter, const std::vector<float>& samples, int channel, const QSize& size) {
    const std::vector<QPolygonF> points{bandedTrace(samples, channel, size)};
    painter.save();
    painter.drawImage(QPointF(0, 0), enlarged(smallGlow(points, size), glowScale));
    drawTrace(painter, points, size.width());
    painter.restore();
}

void ScopePainter::paintEvent(QPaintEvent* event) {
    const std::vector<float>& samples = samples_ ? *samples_ : silence;
    QPainter painter(this);
    // The glow is laid over the well here only pixel for pixel; on a scaled surface QPainter scales it.
    if (painter.deviceTransform().type() > QTransform::TxTranslate) {
        painter.fillRect(rect(), Palette::well);
        paint(painter, samples, channel_, size());
        return;
    }
    const QPolygonF points = bandedTrace(samples, channel_, size());
    const QRect shown = event->rect();
    const bool whole = shown.contains(rect());
    if (frame_.size() != size()) {
        frame_ = QImage(size(), QImage::Format_RGB32);
    }
    enlargeOnto(smallGlow(whole ? std::vector{points} : near(points, shown, glowReach), size()), glowScale,
                Palette::well.rgb(), frame_, shown.top(), shown.bottom());
    painter.drawImage(QPointF(0, 0), frame_);
    drawTrace(painter, whole ? std::vector{points} : near(points, shown, traceReach), width());
}

} // namespace modern
