// The whole program on a virtual X display: the built bin/quaverlark with bin/data/app.so and the real
// engine on the null audio device, driven as a window manager and a person would. Screenshots of each
// state go to tests/artefacts in the build folder.
#include "support/Fixtures.h"
#include "support/QtApp.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <dlfcn.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

// Last: Xlib defines macros that clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const std::filesystem::path binDir = QZ_BIN_DIR;
const std::filesystem::path artefacts = std::filesystem::path(QZ_TEST_BINARY_DIR) / "artefacts";

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// Polls until the condition holds; gives up after a wait that only a hung program reaches.
template <typename Condition> bool eventually(Condition condition, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Windows come and go while the tests walk the tree (menus, tooltips, a program that ended); a call on
// one that is gone fails there instead of ending the test program, as Xlib's own handler would.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

void pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string windowName(Display* display, Window window) {
    char* name = nullptr;
    std::string text;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        text = name;
        XFree(name);
    }
    return text;
}

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Every window below `from`, depth first.
void collectWindows(Display* display, Window from, std::vector<Window>& found) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, from, &root, &parent, &children, &count) == 0) {
        return;
    }
    for (unsigned int i = 0; i < count; ++i) {
        found.push_back(children[i]);
        collectWindows(display, children[i], found);
    }
    XFree(children);
}

// The main window: the large top-level window with that title, viewable or not (the tray icon and
// Qt's helper windows carry the title too). Without a window manager nothing reparents it.
Window findWindow(Display* display, const char* title) {
    std::vector<Window> windows;
    collectWindows(display, DefaultRootWindow(display), windows);
    for (Window window : windows) {
        XWindowAttributes attributes;
        if (windowName(display, window) == title && XGetWindowAttributes(display, window, &attributes) != 0 &&
            attributes.width > 200 && !attributes.override_redirect) {
            return window;
        }
    }
    return 0;
}

std::string windowClass(Display* display, Window window) {
    XClassHint hint{};
    std::string name;
    if (XGetClassHint(display, window, &hint) != 0) {
        name = hint.res_name != nullptr ? hint.res_name : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return name;
}

Window parentOf(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    XFree(children);
    return parent;
}

// The program's icon embedded in the tray: a small viewable window of the program that the tray took
// in (Qt makes it override-redirect, like a popup).
Window findTrayIcon(Display* display) {
    std::vector<Window> windows;
    collectWindows(display, DefaultRootWindow(display), windows);
    for (Window window : windows) {
        XWindowAttributes attributes;
        if (windowClass(display, window) == "quaverlark" && XGetWindowAttributes(display, window, &attributes) != 0 &&
            attributes.map_state == IsViewable && attributes.width <= 64 && attributes.height <= 64 &&
            parentOf(display, window) != DefaultRootWindow(display)) {
            return window;
        }
    }
    return 0;
}

// A popup of the program: a top-level override-redirect window, such as a menu.
Window findPopup(Display* display) {
    std::vector<Window> windows;
    collectWindows(display, DefaultRootWindow(display), windows);
    for (Window window : windows) {
        XWindowAttributes attributes;
        if (windowClass(display, window) == "quaverlark" && XGetWindowAttributes(display, window, &attributes) != 0 &&
            attributes.map_state == IsViewable && attributes.override_redirect && attributes.height > 40 &&
            parentOf(display, window) == DefaultRootWindow(display)) {
            return window;
        }
    }
    return 0;
}

QImage grab(Display* display, Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return {};
    }
    std::unique_ptr<XImage, ImageDestroyer> image(
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap));
    if (image == nullptr || image->bits_per_pixel != 32) {
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(image->data), image->width, image->height, image->bytes_per_line,
                  QImage::Format_RGB32)
        .copy();
}

void saveArtefact(const QImage& image, const std::string& name) {
    std::filesystem::create_directories(artefacts);
    image.save(QString::fromStdString((artefacts / (name + ".png")).string()));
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

void xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start("xdotool", arguments);
    tool.waitForFinished(10000);
}

// The window's icon as the window manager reads it (_NET_WM_ICON): sizes and pixels of every image.
std::vector<unsigned long> windowIcon(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> icon;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 22, False, XA_CARDINAL,
                           &type, &format, &count, &left, &data) == Success &&
        data != nullptr) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        icon.assign(values, values + count);
    }
    XFree(data);
    return icon;
}

// The horizontal runs of the colour along row y of the window.
std::vector<std::pair<int, int>> runsOf(const QImage& image, int y, QRgb colour) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != colour) {
            continue;
        }
        if (runs.empty() || runs.back().second != x) {
            runs.push_back({x, x + 1});
        } else {
            runs.back().second = x + 1;
        }
    }
    return runs;
}

// The extents of the retro menu bar's items, left to right: each inverts to ink while the pointer is
// over it, so the pointer walks along the bar and the ink run under it is the item's extent.
std::vector<std::pair<int, int>> retroMenuItems(Display* display, Window window, int from, int to) {
    constexpr QRgb ink = 0xFF111111;
    std::vector<std::pair<int, int>> items;
    for (int x = from; x < to; x += 6) {
        if (!items.empty() && x < items.back().second) {
            continue;
        }
        xdotool({"mousemove", "--window", QString::number(window), QString::number(x), "4"});
        pause(80);
        const QImage bar = grab(display, window);
        for (const auto& run : runsOf(bar, 4, ink)) {
            if (run.first <= x && x < run.second && run.second - run.first > 20) {
                items.push_back(run);
            }
        }
    }
    return items;
}

// Debian's trayer as the desktop's tray. The program learns at start whether there is a tray, so a
// test starts it only once the tray owns the screen's tray selection.
class Tray {
public:
    explicit Tray(Display* display) : display_(display) {
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
        selection_ = XInternAtom(display, name.c_str(), False);
        process_.start("trayer", {"--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
                                  "--heighttype", "pixel", "--height", "32", "--transparent", "false"});
    }
    ~Tray() { stop(); }

    bool owned() const { return XGetSelectionOwner(display_, selection_) != None; }
    bool started() {
        return process_.waitForStarted() && eventually([this] { return owned(); });
    }
    // Ends the tray as a crash would, and waits until the selection is free.
    bool stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
        return eventually([this] { return !owned(); });
    }

private:
    Display* display_;
    Atom selection_;
    QProcess process_;
};

// Whether anything is drawn: a window the program has not painted yet is one colour.
bool painted(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0)) {
                return true;
            }
        }
    }
    return false;
}

// Resizes the top-level window as a window manager would and waits until the program painted at the
// new size.
QImage grabAtSize(Display* display, Window window, int width, int height) {
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display);
    QImage screen;
    EXPECT_TRUE(eventually([&] {
        screen = grab(display, window);
        return screen.width() == width && screen.height() == height && painted(screen);
    }));
    pause(500);
    return grab(display, window);
}

// Whether any pixel inside the rectangle differs between the two screenshots.
bool differsInside(const QImage& a, const QImage& b, const QRect& area) {
    return a.copy(area) != b.copy(area);
}

// The library database of a profile, through the engine library beside the program.
class Database {
public:
    explicit Database(const std::filesystem::path& file) {
        engine_ = dlopen((binDir / "libquaverlark.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (engine_ == nullptr) {
            throw std::runtime_error(dlerror());
        }
        handle_ = function<void*(const char*)>("qz_library_open")(file.c_str());
        if (handle_ == nullptr) {
            throw std::runtime_error("cannot open " + file.string());
        }
    }
    ~Database() {
        function<void(void*)>("qz_library_close")(handle_);
        dlclose(engine_);
    }

    void set(const char* key, const char* value) {
        function<std::int32_t(void*, const char*, const char*)>("qz_library_set_setting")(handle_, key, value);
    }
    std::string setting(const char* key) {
        return function<const char*(void*, const char*)>("qz_library_setting")(handle_, key);
    }
    nlohmann::json queue() {
        const std::int64_t id = function<std::int64_t(void*)>("qz_library_queue")(handle_);
        return nlohmann::json::parse(
            function<const char*(void*, std::int64_t)>("qz_library_playlist_entries")(handle_, id));
    }

private:
    template <typename F> F* function(const char* name) { return reinterpret_cast<F*>(dlsym(engine_, name)); }

    void* engine_;
    void* handle_;
};

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        XSetErrorHandler(ignoreXError);
        display.reset(XOpenDisplay(nullptr));
        ASSERT_NE(display, nullptr) << "no X display: run under xvfb-run";
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("QT_SCALE_FACTOR", "1");
        environment.insert("QT_FONT_DPI", "96");
        environment.insert("QUAVERLARK_AUDIO", "null");
        environment.insert("APPDATA", QString::fromStdString(profile.path().string()));
        environment.insert("XDG_CACHE_HOME", QString::fromStdString(profile.path().string()));
        environment.insert("LSAN_OPTIONS", "suppressions=" QZ_SOURCE_DIR "/tests/program/lsan.supp");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    std::filesystem::path databaseFile() const { return profile.path() / "quaverlark" / "library.db"; }

    Window start(const QStringList& arguments) {
        program.setProcessEnvironment(environment);
        program.start(QString::fromStdString((binDir / "quaverlark").string()), arguments);
        EXPECT_TRUE(program.waitForStarted());
        Window window = 0;
        EXPECT_TRUE(eventually([&] {
            window = findWindow(display.get(), "quaverlark");
            return window != 0 && viewable(display.get(), window);
        }));
        return window;
    }

    // Starts the program with the mini player on, once the tray is there, and closes its window, which
    // must only hide it.
    void closeIntoTheTray(Tray& tray, Window& window, Window& icon) {
        std::filesystem::create_directories(databaseFile().parent_path());
        Database(databaseFile()).set("app.miniplayer", "on");
        ASSERT_TRUE(tray.started()) << "trayer never took the tray selection";
        window = start({QString::fromStdString(module)});
        ASSERT_NE(window, 0U);
        ASSERT_TRUE(eventually([&] { return (icon = findTrayIcon(display.get())) != 0; })) << "no icon in the tray";
        askToClose(display.get(), window);
        ASSERT_TRUE(eventually([&] { return !viewable(display.get(), window); })) << "closing did not hide it";
    }

    bool endsWithZero() {
        EXPECT_TRUE(program.waitForFinished(60000));
        return program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    }

    qz::test::TempDir profile;
    DisplayPtr display;
    QProcessEnvironment environment;
    QProcess program;
    const std::string module =
        qz::test::fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/area2-game.mod").string();
};

TEST_F(Program, PlaysAModuleFromTheCommandLineAndEndsWithZeroWhenClosedWithoutATray) {
    const Window window = start({QString::fromStdString(module), "--an-option"});
    ASSERT_NE(window, 0U);
    // While it plays the position grows, so the window keeps changing.
    pause(1500);
    const QImage first = grab(display.get(), window);
    pause(1200);
    const QImage later = grab(display.get(), window);
    saveArtefact(first, "program-playing");
    ASSERT_FALSE(first.isNull());
    EXPECT_NE(first, later);

    askToClose(display.get(), window);
    EXPECT_TRUE(endsWithZero());
    Database database(databaseFile());
    const nlohmann::json queue = database.queue();
    ASSERT_EQ(queue.size(), 1U);
    EXPECT_EQ(queue[0]["ref"], module);
    EXPECT_EQ(database.setting("app.queue.current"), "0");
}

TEST_F(Program, WithATrayClosingHidesTheWindowUntilTheTrayGoesAway) {
    Tray tray(display.get());
    Window window = 0;
    Window icon = 0;
    ASSERT_NO_FATAL_FAILURE(closeIntoTheTray(tray, window, icon));
    EXPECT_FALSE(program.waitForFinished(1000)) << "closing with a tray ended the program";
    saveArtefact(grab(display.get(), DefaultRootWindow(display.get())), "program-hidden-in-tray");

    ASSERT_TRUE(tray.stop());
    ASSERT_TRUE(eventually([&] { return viewable(display.get(), window); })) << "the window stayed hidden";
    pause(300);
    saveArtefact(grab(display.get(), window), "program-back-without-tray");
    // With no tray left, closing ends it.
    askToClose(display.get(), window);
    EXPECT_TRUE(endsWithZero());
}

TEST_F(Program, TheModernSkinMovesOnlyItsScopeAndSeekBarWhilePlaying) {
    const Window window = start({QString::fromStdString(module)});
    ASSERT_NE(window, 0U);
    // At 1440 x 900 the layout is wide: 24 px margins, the 232 px sidebar and the 320 px aside leave
    // the page from x 276 to 1076; the oscilloscope fills the lower row's left, beside the 340 px
    // Vividtone panel.
    const QImage wide = grabAtSize(display.get(), window, 1440, 900);
    saveArtefact(wide, "program-modern-1440x900");
    pause(300);
    const QImage later = grab(display.get(), window);
    ASSERT_EQ(later.size(), wide.size());
    const QRect header(0, 0, 1440, 92);
    const QRect scope(300, 700, 390, 150);
    EXPECT_FALSE(differsInside(wide, later, header));
    EXPECT_TRUE(differsInside(wide, later, scope));

    const QImage narrow = grabAtSize(display.get(), window, 1100, 800);
    saveArtefact(narrow, "program-modern-1100x800");
    askToClose(display.get(), window);
    EXPECT_TRUE(endsWithZero());
}

TEST_F(Program, TheTrayMenusQuitEndsTheProgramWithZero) {
    Tray tray(display.get());
    Window window = 0;
    Window icon = 0;
    ASSERT_NO_FATAL_FAILURE(closeIntoTheTray(tray, window, icon));

    xdotool({"mousemove", "--window", QString::number(icon), "4", "4", "click", "1"});
    Window menu = 0;
    ASSERT_TRUE(eventually([&] { return (menu = findPopup(display.get())) != 0; })) << "no tray menu";
    pause(300);
    saveArtefact(grab(display.get(), DefaultRootWindow(display.get())), "program-tray-menu");
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display.get(), menu, &attributes), 0);
    // Quit is the last item.
    xdotool({"mousemove", "--window", QString::number(menu), QString::number(attributes.width / 2),
             QString::number(attributes.height - 12), "click", "1"});
    EXPECT_TRUE(endsWithZero());
}

TEST_F(Program, WithoutTheEngineLibraryItShowsTheStartupError) {
    environment.insert("QUAVERLARK_CORE", "/nonexistent");
    const Window window = start({});
    ASSERT_NE(window, 0U);
    QImage screen;
    ASSERT_TRUE(eventually([&] {
        screen = grab(display.get(), window);
        return !screen.isNull() && screen.pixel(8, 8) == qRgb(0x0C, 0x0B, 0x10);
    }));
    pause(300);
    screen = grab(display.get(), window);
    saveArtefact(screen, "program-startup-error");
    // Some light text on the dark ground.
    bool text = false;
    for (int y = 0; y < screen.height() && !text; ++y) {
        for (int x = 0; x < screen.width() && !text; ++x) {
            text = qGray(screen.pixel(x, y)) > 200;
        }
    }
    EXPECT_TRUE(text);
    askToClose(display.get(), window);
    EXPECT_TRUE(endsWithZero());
}

TEST(ProgramAlone, EndsWithOneWhenTheApplicationIsNotBesideIt) {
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

TEST_F(Program, TheRetroSkinShowsItsDeskWhilePlayingAndSwitchesToTheModernSkinAndBack) {
    constexpr QRgb desk = 0xFF8C99AA;
    constexpr QRgb paper = 0xFFFFFFFF;
    {
        // The profile's library, made beforehand with the skin setting.
        std::filesystem::create_directories(databaseFile().parent_path());
        Database database(databaseFile());
        database.set("app.skin", "retro");
    }
    const Window window = start({QString::fromStdString(module)});
    ASSERT_NE(window, 0U);
    QImage screen;
    ASSERT_TRUE(eventually([&] {
        screen = grab(display.get(), window);
        return !screen.isNull() && screen.pixel(8, 60) == desk;
    }));
    pause(1500);
    screen = grab(display.get(), window);
    saveArtefact(screen, "program-retro-playing");
    // The paper menu bar over the desk.
    EXPECT_EQ(screen.pixel(8, 8), paper);
    EXPECT_EQ(screen.pixel(8, 60), desk);
    const std::vector<unsigned long> retroIcon = windowIcon(display.get(), window);
    EXPECT_FALSE(retroIcon.empty());

    // The second item of the bar is the modern skin.
    const std::vector<std::pair<int, int>> items = retroMenuItems(display.get(), window, 100, 700);
    ASSERT_GE(items.size(), 2U);
    const int modernX = (items[1].first + items[1].second) / 2;
    xdotool({"mousemove", "--window", QString::number(window), QString::number(modernX), "20", "click", "1"});
    ASSERT_TRUE(eventually([&] {
        screen = grab(display.get(), window);
        return screen.pixel(8, 60) != desk && windowIcon(display.get(), window) != retroIcon;
    }));
    pause(300);
    screen = grab(display.get(), window);
    saveArtefact(screen, "program-modern-after-retro");
    const std::vector<unsigned long> modernIcon = windowIcon(display.get(), window);

    // The modern header ends with its skin switch, the retro side last: walk in from the right edge
    // along the header's middle to the switch's border and click just inside it.
    constexpr int headerMiddle = 48;
    const QRgb background = screen.pixel(screen.width() - 1, headerMiddle);
    int edge = screen.width() - 1;
    while (edge > screen.width() / 2 && screen.pixel(edge, headerMiddle) == background) {
        --edge;
    }
    ASSERT_GT(edge, screen.width() / 2);
    xdotool({"mousemove", "--window", QString::number(window), QString::number(edge - 24),
             QString::number(headerMiddle), "click", "1"});
    ASSERT_TRUE(eventually([&] {
        screen = grab(display.get(), window);
        return screen.pixel(8, 60) == desk && windowIcon(display.get(), window) == retroIcon;
    }));
    EXPECT_NE(modernIcon, retroIcon);
    saveArtefact(screen, "program-retro-after-modern");

    askToClose(display.get(), window);
    EXPECT_TRUE(endsWithZero());
    Database database(databaseFile());
    EXPECT_EQ(database.setting("app.skin"), "retro");
}

// Each skin in English and Japanese, in a wide and a narrow window, as screenshots for a person to
// look at: one run per language starts in the retro skin and switches to the modern one from its menu
// bar. The retro desk shows its grey, the modern skin does not, and the language changes the texts of
// the menu bar or the sidebar.
TEST_F(Program, BothSkinsInEnglishAndJapaneseInWideAndNarrowWindows) {
    constexpr QRgb desk = 0xFF8C99AA;
    const QSize sizes[] = {{1440, 900}, {1100, 800}};
    std::map<std::string, QImage> shots;
    const auto shoot = [&](Window window, const std::string& skin, const std::string& language) {
        for (const QSize& size : sizes) {
            const std::string name =
                skin + "-" + language + "-" + std::to_string(size.width()) + "x" + std::to_string(size.height());
            const QImage shot = grabAtSize(display.get(), window, size.width(), size.height());
            saveArtefact(shot, "program-matrix-" + name);
            EXPECT_EQ(shot.pixel(8, 60) == desk, skin == "retro") << name;
            shots[name] = shot;
        }
    };
    for (const char* language : {"en", "ja"}) {
        SCOPED_TRACE(language);
        // A profile of its own: a module already in the queue would not start again.
        qz::test::TempDir own;
        environment.insert("APPDATA", QString::fromStdString(own.path().string()));
        environment.insert("XDG_CACHE_HOME", QString::fromStdString(own.path().string()));
        {
            const std::filesystem::path file = own.path() / "quaverlark" / "library.db";
            std::filesystem::create_directories(file.parent_path());
            Database database(file);
            database.set("app.skin", "retro");
            database.set("app.language", language);
        }
        const Window window = start({QString::fromStdString(module)});
        ASSERT_NE(window, 0U);
        // Playing, the oscilloscope moves: the shots show the track under way.
        ASSERT_TRUE(eventually([&] {
            const QImage before = grab(display.get(), window);
            pause(400);
            return painted(before) && grab(display.get(), window) != before;
        })) << "nothing moves: the track never started";
        shoot(window, "retro", language);

        // The second item of the menu bar is the modern skin.
        const std::vector<std::pair<int, int>> items = retroMenuItems(display.get(), window, 100, 700);
        ASSERT_GE(items.size(), 2U);
        xdotool({"mousemove", "--window", QString::number(window),
                 QString::number((items[1].first + items[1].second) / 2), "20", "click", "1"});
        ASSERT_TRUE(eventually([&] { return grab(display.get(), window).pixel(8, 60) != desk; }));
        shoot(window, "modern", language);
        askToClose(display.get(), window);
        ASSERT_TRUE(endsWithZero());
    }
    for (const char* skin : {"retro", "modern"}) {
        for (const QSize& size : sizes) {
            const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
            const QImage& english = shots[std::string(skin) + "-en-" + at];
            const QImage& japanese = shots[std::string(skin) + "-ja-" + at];
            // The retro menu bar's items; the modern sidebar. Neither holds the clock or the position.
            const QRect texts = std::string(skin) == "retro" ? QRect(0, 0, 700, 44) : QRect(0, 100, 260, 300);
            EXPECT_TRUE(differsInside(english, japanese, texts)) << skin << " at " << at;
        }
    }
}

} // namespace
