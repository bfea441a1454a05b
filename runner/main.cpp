#include "AppModule.h"
#include "MainWindow.h"
#include "embed/MessageBus.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Copied before QApplication takes its own options out of argv: the application gets every
    // argument after the program path unchanged.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    QApplication application(argc, argv);

    const std::filesystem::path folder = std::filesystem::canonical("/proc/self/exe").parent_path();
    try {
        // Declared in this order so that they go in reverse: the window with everything the
        // application put into it, then the bus, then the module whose code they ran.
        AppModule module(folder / "data" / "app.so");
        embed::MessageBus bus;
        MainWindow window;
        if (module.start(window.host(), bus.appMessenger(), arguments) != 0) {
            std::fprintf(stderr, "quaverlark: the application did not start\n");
            return 1;
        }
        window.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quaverlark: %s\n", e.what());
        return 1;
    }
}
