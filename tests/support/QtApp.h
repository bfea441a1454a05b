#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <functional>

namespace qz::test {

// The one QApplication of a test program, made on first use (CTest runs it on the offscreen
// platform).
inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "qztest";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Runs the event loop until the condition holds. False only when it still fails after a wait long
// enough that only a hung test reaches it.
inline bool processUntil(const std::function<bool()>& done) {
    qtApp();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 20000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace qz::test
