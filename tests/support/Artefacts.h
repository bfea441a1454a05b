#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QString>

namespace qz::test {

// Where a screenshot for a person to look at goes: the test build's artefacts folder. A pass at a
// device pixel ratio above 1 keeps its own files ("name@2x.png").
inline QString artefactPath(const QString& name) {
    const QString folder = QStringLiteral(QZ_TEST_BINARY_DIR "/artefacts");
    QDir().mkpath(folder);
    const qreal ratio = qGuiApp->devicePixelRatio();
    if (ratio <= 1.0) {
        return folder + QLatin1Char('/') + name;
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return folder + QLatin1Char('/') + name.left(dot) + QStringLiteral("@%1x").arg(ratio) + name.mid(dot);
}

} // namespace qz::test
