#pragma once

#include <QIcon>
#include <QImage>

#include <array>

// The program's icon in each skin, drawn in code: the modern one antialiased on the dark window
// colour with the accent gradient, the retro one as pixel art from a 16-cell table.

// The square sizes an icon is drawn at.
inline constexpr std::array<int, 8> skinIconSizes = {16, 20, 24, 32, 40, 48, 64, 256};

QImage modernIconImage(int size);
QImage retroIconImage(int size);

// The skin's icon, which draws each size when asked. UI thread, after the QGuiApplication exists.
const QIcon& skinIcon(bool retro);
