#include "PlatformColor.h"

#include "Palette.h"

namespace retro {

QRgb platformColor(const QString& platform) {
    if (platform == QLatin1String("amiga")) {
        return palette::teal;
    }
    if (platform == QLatin1String("c64")) {
        return palette::lavender;
    }
    if (platform == QLatin1String("pc")) {
        return palette::pink;
    }
    if (platform == QLatin1String("audio")) {
        return palette::paper;
    }
    return palette::lightGrey;
}

} // namespace retro
