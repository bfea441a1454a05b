#pragma once

#include "skins/AppFonts.h"

#include <QApplication>

#include <benchmark/benchmark.h>

// The main of the application's benchmarks: Qt offscreen unless told otherwise, with the program's
// own fonts, then the benchmarks of the program.
inline int runAppBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    registerAppFonts(QStringLiteral(QZ_BIN_DIR "/data/fonts"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
