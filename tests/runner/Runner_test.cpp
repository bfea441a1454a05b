#include "support/Fixtures.h"
#include "support/QtApp.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

// Last: Xlib defines macros that clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const std::filesystem::path binDir = QZ_BIN_DIR;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// Polls until the condition holds; gives up after a wait that only a hung program reaches.
template <typename Condition> bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The mapped top-level window with that title; without a window manager nothing reparents it.
Window findViewableWindow(Display* display, const char* title) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return 0;
    }
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::string(name) == title && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
            XFree(name);
        }
    }
    XFree(children);
    return found;
}

unsigned long centrePixel(Display* display, Window window) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    std::unique_ptr<XImage, ImageDestroyer> image(
        XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes, ZPixmap));
    return image == nullptr ? 0 : XGetPixel(image.get(), 0, 0);
}

// What a window manager sends when the listener closes the window.
void askToClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

TEST(Runner, ShowsTheApplicationsRootViewAndEndsWithZeroWhenTheWindowCloses) {
    DisplayPtr display(XOpenDisplay(nullptr));
    ASSERT_NE(display, nullptr) << "no X display: run under xvfb-run";

    QProcess runner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("LSAN_OPTIONS", "suppressions=" QZ_SOURCE_DIR "/tests/runner/lsan.supp");
    runner.setProcessEnvironment(environment);
    runner.setProcessChannelMode(QProcess::ForwardedChannels);
    runner.start(QString::fromStdString((binDir / "quaverlark").string()), {"/music/a.mod"});
    ASSERT_TRUE(runner.waitForStarted());

    Window window = 0;
    ASSERT_TRUE(eventually([&] { return (window = findViewableWindow(display.get(), "quaverlark")) != 0; }));
    // The placeholder root view's background, once it has been painted.
    EXPECT_TRUE(eventually([&] { return centrePixel(display.get(), window) == 0x0C0B10; }));

    askToClose(display.get(), window);
    ASSERT_TRUE(runner.waitForFinished(60000));
    EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner.exitCode(), 0);
}

TEST(Runner, EndsWithOneWhenTheApplicationIsNotBesideIt) {
    qz::test::TempDir folder;
    const std::filesystem::path copy = folder.path() / "quaverlark";
    std::filesystem::copy_file(binDir / "quaverlark", copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);

    QProcess runner;
    runner.start(QString::fromStdString(copy.string()), {});
    ASSERT_TRUE(runner.waitForFinished(60000));
    EXPECT_EQ(runner.exitCode(), 1);
    EXPECT_TRUE(runner.readAllStandardError().contains("data/app.so"));
}

} // namespace
