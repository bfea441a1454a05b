#pragma once

#include <QRgb>

// The retro skin's eight colours; no retro view draws with any other.
namespace retro::palette {

inline constexpr QRgb ink = 0xFF111111;
inline constexpr QRgb paper = 0xFFFFFFFF;
inline constexpr QRgb grey = 0xFF9AA3AF;
inline constexpr QRgb lightGrey = 0xFFC7CCD3;
inline constexpr QRgb teal = 0xFF7FD1C1;
inline constexpr QRgb lavender = 0xFFB8A9E8;
inline constexpr QRgb pink = 0xFFF3A6C8;
inline constexpr QRgb desk = 0xFF8C99AA;

} // namespace retro::palette
