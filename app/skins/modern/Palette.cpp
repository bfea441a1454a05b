#include "skins/modern/Palette.h"

#include <QHash>

#include <algorithm>

namespace modern {

const QColor Palette::window = QColor::fromRgba(0xFF0C0B10);
const QColor Palette::well = QColor::fromRgba(0xFF0F0E14);
const QColor Palette::panel = QColor::fromRgba(0xFF15131B);
const QColor Palette::raised = QColor::fromRgba(0xFF1C1924);
const QColor Palette::highlight = QColor::fromRgba(0xFF221F2B);
const QColor Palette::dimBorder = QColor::fromRgba(0xFF24212D);
const QColor Palette::border = QColor::fromRgba(0xFF2A2633);
const QColor Palette::track = QColor::fromRgba(0xFF34303F);
const QColor Palette::text = QColor::fromRgba(0xFFF2EFF7);
const QColor Palette::chipText = QColor::fromRgba(0xFFE4DFEC);
const QColor Palette::softText = QColor::fromRgba(0xFFCFC9DA);
const QColor Palette::mutedText = QColor::fromRgba(0xFFA39DB0);
const QColor Palette::labelText = QColor::fromRgba(0xFF8C8699);
const QColor Palette::orange = QColor::fromRgba(0xFFFF8A3D);
const QColor Palette::pink = QColor::fromRgba(0xFFEC4F8F);
const QColor Palette::violet = QColor::fromRgba(0xFF8B5CF6);
const QColor Palette::errorFill = QColor::fromRgba(0xFF2A1720);
const QColor Palette::errorBorder = QColor::fromRgba(0xFF5A2A3A);
const QColor Palette::errorText = QColor::fromRgba(0xFFFFC2D2);

QLinearGradient accentGradient() {
    QLinearGradient gradient(0.0, 0.0, 1.0, 1.0);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0.0, Palette::orange);
    gradient.setColorAt(0.5, Palette::pink);
    gradient.setColorAt(1.0, Palette::violet);
    return gradient;
}

QColor blend(const QColor& from, const QColor& to, double t) {
    const double k = std::clamp(t, 0.0, 1.0);
    const auto mix = [k](double a, double b) { return a + (b - a) * k; };
    return QColor::fromRgbF(
        static_cast<float>(mix(from.redF(), to.redF())), static_cast<float>(mix(from.greenF(), to.greenF())),
        static_cast<float>(mix(from.blueF(), to.blueF())), static_cast<float>(mix(from.alphaF(), to.alphaF())));
}

QColor accentRamp(double x) {
    if (x < 0.5) {
        return blend(Palette::orange, Palette::pink, 2.0 * x);
    }
    return blend(Palette::pink, Palette::violet, 2.0 * (x - 0.5));
}

QColor platformColor(const QString& platform) {
    static const QHash<QString, QRgb> families = [] {
        QHash<QString, QRgb> table;
        const std::pair<QRgb, QStringList> groups[] = {
            {0xFFFF8A3D, {"amiga"}},
            {0xFFEC4F8F, {"pc"}},
            {0xFF8B5CF6, {"c64"}},
            {0xFFFFB27A, {"atarist", "atari8"}},
            {0xFFB58CFF, {"nes", "snes", "gameboy", "gba", "nds", "n64"}},
            {0xFFC9A6FF, {"sega", "pcengine", "msx", "zxspectrum", "cpc"}},
            {0xFFFFC2A8, {"x68000", "pc98"}},
            {0xFF8FB8FF, {"playstation", "ps2"}},
            {0xFF9FD0FF, {"saturn", "dreamcast"}},
            {0xFFFF9FB8, {"arcade"}},
        };
        for (const auto& [colour, ids] : groups) {
            for (const QString& id : ids) {
                table.insert(id, colour);
            }
        }
        return table;
    }();
    return QColor::fromRgba(families.value(platform, 0xFFD9C2FF));
}

} // namespace modern
