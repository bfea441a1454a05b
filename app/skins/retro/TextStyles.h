#pragma once

#include "skins/TextStyle.h"

#include "Palette.h"

#include <optional>

// The retro skin's three pixel faces. Colours default to ink; an unset line height keeps the font's own.
namespace retro {

TextStyle pixel(qreal size, QRgb colour = palette::ink, std::optional<qreal> lineHeight = std::nullopt,
                int weight = 400);
TextStyle silk(qreal size, QRgb colour = palette::ink);
TextStyle vt(qreal size, QRgb colour = palette::ink, std::optional<qreal> lineHeight = std::nullopt);

} // namespace retro
