#pragma once

#include <QRgb>
#include <QString>

namespace retro {

// The mark of a track's platform in the library's rows.
QRgb platformColor(const QString& platform);

} // namespace retro
