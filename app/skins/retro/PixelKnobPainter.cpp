#include "PixelKnobPainter.h"

#include "Palette.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>

namespace retro {

namespace {

constexpr int cells = 25;
constexpr double pi = std::numbers::pi;

double distance(int col, int row, double x, double y) {
    return std::hypot(col + 0.5 - x, row + 0.5 - y);
}

QRgb lampColour(int lamp) {
    if (lamp <= 5) {
        return palette::teal;
    }
    return lamp <= 8 ? palette::lavender : palette::pink;
}

} // namespace

void PixelKnobPainter::paint(QPainter& painter, QSizeF size) const {
    const double c = size.width() / cells;
    const auto cell = [&](int col, int row, QRgb colour) {
        fill(painter, col * c, row * c, (col + 1) * c, (row + 1) * c, colour);
    };

    for (int i = 0; i <= 10; ++i) {
        const double theta = i / 10.0 * 3 * pi / 2 + 3 * pi / 4;
        const int col = std::clamp(static_cast<int>(std::round(std::cos(theta) * 11 + 11.5)), 0, 23);
        const int row = std::clamp(static_cast<int>(std::round(std::sin(theta) * 11 + 11.5)), 0, 23);
        const bool lit = !comparing_ && amount_ > 0 && i / 10.0 <= amount_ + 0.000001;
        fill(painter, col * c, row * c, (col + 2) * c, (row + 2) * c, palette::ink);
        fill(painter, (col + 0.5) * c, (row + 0.5) * c, (col + 1.5) * c, (row + 1.5) * c,
             lit ? lampColour(i) : palette::paper);
    }

    // The body over its shadow, which shows one cell to the right and below.
    for (int row = 0; row < cells; ++row) {
        for (int col = 0; col < cells; ++col) {
            const double body = distance(col, row, 12.5, 12.5);
            if (body <= 6.6) {
                cell(col, row, palette::paper);
            } else if (body <= 7.7 || distance(col, row, 13.5, 13.5) <= 7.7) {
                cell(col, row, palette::ink);
            }
        }
    }

    std::set<std::pair<int, int>> pointer{{11, 11}, {12, 11}, {11, 12}, {12, 12}};
    const double phi = amount_ * 3 * pi / 2 + 3 * pi / 4;
    for (int step = 0; step <= 22; ++step) {
        const double d = step * 0.25;
        pointer.insert({static_cast<int>(std::floor(std::cos(phi) * d + 12.5)),
                        static_cast<int>(std::floor(std::sin(phi) * d + 12.5))});
    }
    for (const auto& [col, row] : pointer) {
        cell(col, row, comparing_ ? palette::grey : palette::ink);
    }

    if (focused_) {
        for (int k = 0; k < cells; k += 2) {
            cell(k, 0, palette::ink);
            cell(k, 24, palette::ink);
            cell(0, k, palette::ink);
            cell(24, k, palette::ink);
        }
    }
}

bool PixelKnobPainter::repaints(const Painter& previous, QSizeF) const {
    const auto& before = static_cast<const PixelKnobPainter&>(previous);
    return amount_ != before.amount_ || comparing_ != before.comparing_ || focused_ != before.focused_;
}

} // namespace retro
