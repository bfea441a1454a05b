// The whole program on a virtual X display: the built bin/quaverlark with bin/data/app.so and the real
// engine on the null audio device, driven as a window manager and a person would. Screenshots of each
// state go to tests/artefacts in the build folder.
#include "core/quaverlark.h"
#include "support/CrossAssembler.h"
#include "support/Fixtures.h"
#include "support/QtApp.h"
#include "support/XsfFiles.h"

#include <QImage>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <dlfcn.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// Last: Xlib defines macros that clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// LeakSanitizer's thread tracer has crashed at exit, after every check had passed, both in this
// process and in the player's: these processes run without the leak check, which the unit tests
// keep over the same code.
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

// Rectangles in failure messages, as x,y width x height.
void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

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
    std::string root() { return function<const char*(void*)>("qz_library_root")(handle_); }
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

// Reading the retro skin off the screen. Its drawing is ink on paper, and its windows have striped
// title bars; the test finds its controls by those shapes, as the eye does, and clicks them.
namespace screen {

constexpr QRgb ink = 0xFF111111;
constexpr QRgb paper = 0xFFFFFFFF;
constexpr QRgb desk = 0xFF8C99AA;

struct Span {
    int from;
    int to; // past the end
    QRgb colour;
    int length() const { return to - from; }
};

// The runs of equal colour along row `at`, or along column `at` when going down, from `from` to `to`.
std::vector<Span> spans(const QImage& image, bool down, int at, int from, int to) {
    std::vector<Span> runs;
    for (int i = std::max(from, 0); i < std::min(to, down ? image.height() : image.width()); ++i) {
        const QRgb colour = down ? image.pixel(at, i) : image.pixel(i, at);
        if (runs.empty() || runs.back().colour != colour) {
            runs.push_back({i, i + 1, colour});
        } else {
            runs.back().to = i + 1;
        }
    }
    return runs;
}

std::vector<Span> rowRuns(const QImage& image, int y, int from, int to) {
    return spans(image, false, y, from, to);
}

std::vector<Span> columnRuns(const QImage& image, int x, int from, int to) {
    return spans(image, true, x, from, to);
}

// The left edge of the left column of windows: the first ink along a row the now-playing window spans.
int leftColumn(const QImage& image) {
    for (int x = 0; x < image.width() / 2; ++x) {
        if (image.pixel(x, 200) == ink) {
            return x;
        }
    }
    return -1;
}

// Where the content of each window along column x begins: under its title bar, whose 2-pixel stripes
// end in a 4-pixel ink edge.
std::vector<int> windowTops(const QImage& image, int x) {
    const std::vector<Span> runs = columnRuns(image, x, 0, image.height());
    std::vector<int> tops;
    int stripes = 0;
    for (const Span& run : runs) {
        if (run.length() == 2 && (run.colour == ink || run.colour == paper)) {
            ++stripes;
        } else {
            if (stripes >= 8 && run.colour == ink) {
                tops.push_back(run.from + 4);
            }
            stripes = 0;
        }
    }
    return tops;
}

// The browser window's tabs, left to right, along a row above their labels: each tab is a wide run
// (ink when selected), separated by thin ink lines; the last wide run is the empty rest of the row.
std::vector<Span> tabs(const QImage& image, int left, int top) {
    std::vector<Span> found;
    for (const Span& run : rowRuns(image, top + 3, left, image.width())) {
        if (run.colour == desk) {
            break;
        }
        if (run.length() > 8) {
            found.push_back(run);
        }
    }
    if (!found.empty()) {
        found.pop_back();
    }
    return found;
}

// The boxes with an ink border of a size within the limits, found by their top edge and both sides.
std::vector<QRect> boxes(const QImage& image, const QRect& area, QSize least, QSize most) {
    std::vector<QRect> found;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (const Span& run : rowRuns(image, y, inside.left(), inside.right() + 1)) {
            if (run.colour != ink || run.length() < least.width() || run.length() > most.width() ||
                (y > 0 && image.pixel(run.from + run.length() / 2, y - 1) == ink)) {
                continue;
            }
            for (int bottom = y + least.height() - 1; bottom <= std::min(y + most.height() - 1, inside.bottom());
                 ++bottom) {
                if (image.pixel(run.from, bottom) != ink || image.pixel(run.to - 1, bottom) != ink) {
                    break;
                }
                const std::vector<Span> edge = rowRuns(image, bottom, run.from, run.to);
                const int middle = (y + bottom) / 2;
                if (edge.size() == 1 && edge[0].colour == ink && image.pixel(run.from + 4, middle) != ink) {
                    found.emplace_back(QPoint(run.from, y), QPoint(run.to - 1, bottom));
                    break;
                }
            }
        }
    }
    return found;
}

// The track rows of the library list, by the platform mark at their start: an 8 by 8 square of the
// platform's colour inside a 2-pixel border. Their vertical centres, top to bottom.
std::vector<int> trackRows(const QImage& image, const QRect& area) {
    std::vector<int> rows;
    const QRect inside = area.intersected(image.rect().adjusted(2, 2, -10, -10));
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= std::min(inside.left() + 120, inside.right()); ++x) {
            const QRgb colour = image.pixel(x, y);
            if (colour == ink || colour == paper || image.pixel(x - 1, y) == colour ||
                image.pixel(x, y - 1) == colour || image.pixel(x + 8, y) == colour || image.pixel(x, y + 8) == colour) {
                continue;
            }
            bool square = true;
            for (int dy = 0; dy < 8 && square; ++dy) {
                for (int dx = 0; dx < 8 && square; ++dx) {
                    square = image.pixel(x + dx, y + dy) == colour;
                }
            }
            const QRgb border = image.pixel(x - 1, y + 4);
            if (square && (border == ink || border == paper) && image.pixel(x - 2, y + 4) == border &&
                image.pixel(x + 8, y + 4) == border && image.pixel(x + 9, y + 4) == border) {
                rows.push_back(y + 4);
            }
        }
    }
    return rows;
}

// The plus icon of an add button inside the band of rows, in either ink or paper: its two 2-pixel
// arms, 10 pixels long, crossing. The centre of the rightmost one.
std::optional<QPoint> plusIcon(const QImage& image, const QRect& band) {
    std::optional<QPoint> found;
    const QRect inside = band.intersected(image.rect().adjusted(2, 2, -16, -16));
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb fg = image.pixel(x + 5, y + 5);
            if (fg != ink && fg != paper) {
                continue;
            }
            const QRgb bg = fg == ink ? paper : ink;
            bool plus = true;
            for (int i = 1; i <= 10 && plus; ++i) {
                plus = image.pixel(x + 5, y + i) == fg && image.pixel(x + 6, y + i) == fg &&
                       image.pixel(x + i, y + 5) == fg && image.pixel(x + i, y + 6) == fg;
            }
            for (const QPoint corner : {QPoint(1, 1), QPoint(10, 1), QPoint(1, 10), QPoint(10, 10), QPoint(0, 5),
                                        QPoint(11, 5), QPoint(5, 0), QPoint(5, 11)}) {
                plus = plus && image.pixel(x + corner.x(), y + corner.y()) == bg;
            }
            if (plus && (!found || x + 6 > found->x())) {
                found = QPoint(x + 6, y + 6);
            }
        }
    }
    return found;
}

// The rows of the area that hold anything dark, as bands of consecutive rows.
std::vector<std::pair<int, int>> inkedBands(const QImage& image, const QRect& area) {
    std::vector<std::pair<int, int>> bands;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool inked = false;
        for (int x = area.left(); x <= area.right() && !inked; ++x) {
            inked = qGray(image.pixel(x, y)) < 128;
        }
        if (!inked) {
            continue;
        }
        if (!bands.empty() && bands.back().second == y) {
            bands.back().second = y + 1;
        } else {
            bands.push_back({y, y + 1});
        }
    }
    return bands;
}

// A dialog laid over the window: the veil darkens everything else, so the paper left is the dialog's.
// Its inside, within its double border.
std::optional<QRect> dialogInside(const QImage& image) {
    if (image.pixel(8, 60) == desk) {
        return std::nullopt;
    }
    QRect paperArea;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == paper) {
                paperArea |= QRect(x, y, 1, 1);
            }
        }
    }
    if (paperArea.width() < 200 || paperArea.height() < 100) {
        return std::nullopt;
    }
    return paperArea.adjusted(10, 10, -10, -10);
}

} // namespace screen

// The engine library beside the program, driven through its C interface on the null audio device.
class EngineLibrary {
public:
    EngineLibrary() {
        setenv("QUAVERLARK_AUDIO", "null", 1);
        library_ = dlopen((binDir / "libquaverlark.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) {
            throw std::runtime_error(dlerror());
        }
        engine_ = bound<decltype(qz_engine_create)>("qz_engine_create")(48000);
    }
    ~EngineLibrary() {
        bound<decltype(qz_engine_destroy)>("qz_engine_destroy")(engine_);
        dlclose(library_);
    }

    bool play(const std::filesystem::path& file) {
        return bound<decltype(qz_engine_play)>("qz_engine_play")(engine_, file.c_str()) == 0;
    }
    std::string error() { return bound<decltype(qz_engine_last_error)>("qz_engine_last_error")(engine_); }
    QzStatus status() {
        QzStatus status{};
        bound<decltype(qz_engine_status)>("qz_engine_status")(engine_, &status);
        return status;
    }
    nlohmann::json info() {
        return nlohmann::json::parse(bound<decltype(qz_engine_track_info)>("qz_engine_track_info")(engine_));
    }
    // The largest magnitude among the frames heard last.
    float loudness() {
        std::vector<float> frames(2 * 4800);
        const std::int32_t got = bound<decltype(qz_engine_scope)>("qz_engine_scope")(engine_, frames.data(), 4800);
        float peak = 0.0f;
        for (std::int32_t i = 0; i < 2 * std::max(got, 0); ++i) {
            peak = std::max(peak, std::abs(frames[static_cast<std::size_t>(i)]));
        }
        return peak;
    }

private:
    template <typename F> F* bound(const char* name) { return reinterpret_cast<F*>(dlsym(library_, name)); }

    void* library_;
    Engine* engine_;
};

// A module with twelve voices (the "12CH" layout of the four-voice format), every voice starting a
// looped square wave at a pitch of its own on the first row of its one pattern, which plays 64 times
// over: eight minutes of sound.
std::vector<std::uint8_t> twelveVoiceModule(const std::string& title) {
    constexpr int voices = 12;
    constexpr int waveWords = 16;
    std::vector<std::uint8_t> bytes(20, 0);
    std::copy_n(title.begin(), std::min<std::size_t>(title.size(), 20), bytes.begin());
    const auto word = [&](int value) {
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    };
    // Sample 1 is the wave, looped whole; the other 30 are empty.
    for (int sample = 0; sample < 31; ++sample) {
        bytes.insert(bytes.end(), 22, 0);
        word(sample == 0 ? waveWords : 0);
        bytes.push_back(0);
        bytes.push_back(sample == 0 ? 64 : 0);
        word(0);
        word(sample == 0 ? waveWords : 1);
    }
    bytes.push_back(64);
    bytes.push_back(127);
    bytes.insert(bytes.end(), 128, 0);
    bytes.insert(bytes.end(), {'1', '2', 'C', 'H'});
    const int periods[voices] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453};
    for (int row = 0; row < 64; ++row) {
        for (int voice = 0; voice < voices; ++voice) {
            const int period = row == 0 ? periods[voice] : 0;
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(period >> 8), static_cast<std::uint8_t>(period & 0xFF),
                                       static_cast<std::uint8_t>(row == 0 ? 0x10 : 0), 0});
        }
    }
    for (int i = 0; i < 2 * waveWords; ++i) {
        bytes.push_back(i < waveWords ? 0x40 : 0xC0);
    }
    return bytes;
}

// One shown widget of the program as the probe reports it: its type, accessible name, rectangle in the
// window, the part of that its ancestors leave in sight, and the height it asks for at its width.
struct WidgetNode {
    std::string type;
    std::string name;
    int parent;
    QRect rect;
    QRect seen;
    int natural;
};

// The program's shown widgets, parents before their children and siblings in stacking order; the
// first is the main window.
class WidgetTree {
public:
    WidgetTree() = default;
    explicit WidgetTree(const nlohmann::json& nodes) {
        const auto rect = [](const nlohmann::json& box) {
            return QRect(box[0].get<int>(), box[1].get<int>(), box[2].get<int>(), box[3].get<int>());
        };
        for (const nlohmann::json& node : nodes) {
            nodes_.push_back(
                {node["type"], node["name"], node["parent"], rect(node["rect"]), rect(node["seen"]), node["natural"]});
        }
    }

    QSize size() const { return nodes_.empty() ? QSize() : nodes_[0].rect.size(); }
    int count() const { return static_cast<int>(nodes_.size()); }
    const WidgetNode& operator[](int node) const { return nodes_[static_cast<std::size_t>(node)]; }

    // Whether the node is the ancestor or lies below it.
    bool within(int node, int ancestor) const {
        for (; node >= 0; node = nodes_[static_cast<std::size_t>(node)].parent) {
            if (node == ancestor) {
                return true;
            }
        }
        return false;
    }
    // The nodes of the type, below `under` when given.
    std::vector<int> all(const std::string& type, int under = 0) const {
        std::vector<int> found;
        for (int node = 0; node < count(); ++node) {
            if ((*this)[node].type == type && within(node, under)) {
                found.push_back(node);
            }
        }
        return found;
    }
    // The nearest scroll area around the node.
    std::optional<int> scroller(int node) const {
        for (node = (*this)[node].parent; node >= 0; node = (*this)[node].parent) {
            if ((*this)[node].type.ends_with("ScrollArea")) {
                return node;
            }
        }
        return std::nullopt;
    }

private:
    std::vector<WidgetNode> nodes_;
};

// A control that must be in reach on the main page, by what it is and its node.
struct Part {
    std::string what;
    int node;
};

// The title, times, subsong group, volume slider and transport buttons of the skin's main page, as
// many as show.
std::vector<Part> partsOf(const WidgetTree& tree, const std::string& skin, const std::string& title) {
    std::vector<Part> parts;
    const auto one = [&](const std::string& what, const std::vector<int>& nodes) {
        if (nodes.size() == 1) {
            parts.push_back({what, nodes[0]});
        }
    };
    const auto named = [&](const std::vector<int>& nodes, const QRegularExpression& pattern) {
        std::vector<int> found;
        std::copy_if(nodes.begin(), nodes.end(), std::back_inserter(found),
                     [&](int node) { return pattern.match(QString::fromStdString(tree[node].name)).hasMatch(); });
        return found;
    };
    const auto exactly = [](const std::string& text) {
        return QRegularExpression("^" + QRegularExpression::escape(QString::fromStdString(text)) + "$");
    };
    std::vector<int> transport;
    if (skin == "modern") {
        const std::vector<int> card = tree.all("modern::NowPlaying");
        if (card.size() != 1) {
            return {};
        }
        one("title", named(tree.all("TextView", card[0]), exactly(title)));
        const std::vector<int> bar = tree.all("modern::ProgressBar");
        const std::vector<int> times = bar.size() == 1 ? tree.all("TextView", bar[0]) : std::vector<int>();
        if (times.size() == 2) {
            parts.push_back({"position", times[0]});
            parts.push_back({"duration", times[1]});
        }
        const std::vector<int> spans = tree.all("modern::SpanLine", card[0]);
        if (spans.size() == 1) {
            parts.push_back({"subsong group", tree[spans[0]].parent});
        }
        one("volume slider", tree.all("modern::VolumeSlider", card[0]));
        transport = tree.all("modern::RoundIconButton", card[0]);
    } else {
        const std::vector<int> window = tree.all("retro::NowPlayingWindow");
        if (window.size() != 1) {
            return {};
        }
        const std::vector<int> texts = tree.all("TextView", window[0]);
        one("title", named(texts, exactly(QString::fromStdString(title).toUpper().toStdString())));
        one("position", named(texts, QRegularExpression("^[0-9]{2,}:[0-9]{2}$")));
        one("duration", named(texts, QRegularExpression("^/ [0-9]{2,}:[0-9]{2}$")));
        const std::vector<int> count = named(texts, QRegularExpression("^[0-9]+ / [0-9]+$"));
        if (count.size() == 1) {
            parts.push_back({"subsong group", tree[count[0]].parent});
        }
        one("volume slider", tree.all("retro::PixelSlider"));
        // The transport box is the one box of five buttons.
        for (int box : tree.all("retro::Box", window[0])) {
            std::vector<int> buttons;
            for (int button : tree.all("retro::RetroButton", box)) {
                if (tree[button].parent == box) {
                    buttons.push_back(button);
                }
            }
            if (buttons.size() == 5) {
                transport = buttons;
            }
        }
    }
    for (std::size_t i = 0; i < transport.size(); ++i) {
        parts.push_back({"transport button " + std::to_string(i + 1), transport[i]});
    }
    return parts;
}

constexpr std::size_t partCount = 10;

std::string namesOf(const std::vector<Part>& parts) {
    std::string names;
    for (const Part& part : parts) {
        names += (names.empty() ? "" : ", ") + part.what;
    }
    return names;
}

// Whether the part lies wholly in sight inside the window at no less than its natural height, apart
// from the other parts, with nothing drawn over it.
void checkFits(const WidgetTree& tree, const std::vector<Part>& parts, const std::string& what) {
    const auto part = std::find_if(parts.begin(), parts.end(), [&](const Part& p) { return p.what == what; });
    ASSERT_NE(part, parts.end()) << what << " is gone";
    const WidgetNode& shown = tree[part->node];
    const auto describe = [](const QRect& r) { return ::testing::PrintToString(r); };
    EXPECT_FALSE(shown.rect.isEmpty()) << what;
    EXPECT_EQ(shown.seen, shown.rect) << what << " is cut";
    EXPECT_GE(shown.rect.height(), shown.natural) << what << " is squeezed";
    for (const Part& other : parts) {
        if (other.node != part->node) {
            EXPECT_FALSE(tree[other.node].rect.intersects(shown.rect))
                << what << " " << describe(shown.rect) << " overlaps " << other.what << " "
                << describe(tree[other.node].rect);
        }
    }
    // Widgets stacked later are painted over it, unless they lie inside it.
    for (int node = part->node + 1; node < tree.count(); ++node) {
        if (!tree.within(node, part->node) && tree[node].seen.intersects(shown.rect)) {
            ADD_FAILURE() << what << " " << describe(shown.rect) << " lies under a " << tree[node].type << " "
                          << describe(tree[node].seen);
            break;
        }
    }
}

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
        environment.insert("LSAN_OPTIONS", "detect_leaks=0");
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

    // Loads the widget probe into the programs started from now on, answering at that socket.
    void useProbe(const std::filesystem::path& socket) {
        probeSocket = socket;
        environment.insert("QT_PLUGIN_PATH", QZ_PROBE_PLUGINS);
        environment.insert("QT_QPA_GENERIC_PLUGINS", QString::fromStdString("quaverlarkprobe:" + socket.string()));
    }

    // The program's shown widgets now; none when the probe does not answer.
    WidgetTree probeWidgets() const {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(probeSocket.string()));
        if (!socket.waitForConnected(5000)) {
            return {};
        }
        QByteArray answer;
        while (socket.waitForReadyRead(10000)) {
            answer += socket.readAll();
        }
        answer += socket.readAll();
        const nlohmann::json nodes = nlohmann::json::parse(answer.toStdString(), nullptr, false);
        return nodes.is_array() && !nodes.empty() ? WidgetTree(nodes) : WidgetTree();
    }

    // The widgets once the part is wholly in sight: a person turns the wheel over the scrolling page
    // that holds it, at the page's left edge where no control takes the wheel, until it is.
    WidgetTree scrolledTo(Window window, const std::string& what, const std::string& skin, const std::string& title) {
        WidgetTree tree = probeWidgets();
        for (int turn = 0; turn < 40; ++turn) {
            const std::vector<Part> parts = partsOf(tree, skin, title);
            const auto part = std::find_if(parts.begin(), parts.end(), [&](const Part& p) { return p.what == what; });
            if (part == parts.end() || tree[part->node].seen == tree[part->node].rect) {
                break;
            }
            const std::optional<int> page = tree.scroller(part->node);
            if (!page) {
                break;
            }
            const QRect view = tree[*page].seen;
            const bool up = tree[part->node].rect.top() < view.top();
            xdotool({"mousemove", "--window", QString::number(window), QString::number(view.left() + 6),
                     QString::number(view.center().y()), "click", up ? "4" : "5"});
            pause(150);
            tree = probeWidgets();
        }
        return tree;
    }

    bool endsWithZero() {
        EXPECT_TRUE(program.waitForFinished(60000));
        return program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    }

    qz::test::TempDir profile;
    std::filesystem::path probeSocket;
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

// Each skin in English and Japanese at the window sizes people have, down to the smallest the window
// takes, playing a module with a long title and twelve voices. The probe inside the program reports
// where its widgets are: the title, the times, the subsong group, the volume slider and every transport
// button must lie wholly inside the window (a scrolling page may have to be scrolled to them), at no
// less than their natural height, and apart from each other and from everything else drawn. The
// screenshots are for a person to look at.
TEST_F(Program, BothSkinsInEnglishAndJapaneseFitTheCommonWindowSizes) {
    constexpr QRgb desk = 0xFF8C99AA;
    const std::string title = "Twelve Voices Gather";
    qz::test::TempDir music;
    const std::filesystem::path song = music.path() / "twelve.mod";
    qz::test::writeBytes(song, twelveVoiceModule(title));
    const QSize sizes[] = {{1440, 900}, {1366, 768}, {1280, 800}, {1229, 691}, {1280, 720}, {1100, 800}, {960, 640}};
    std::map<std::string, QImage> shots;
    const auto check = [&](Window window, const std::string& skin, const std::string& language) {
        for (const QSize& size : sizes) {
            const std::string name =
                skin + "-" + language + "-" + std::to_string(size.width()) + "x" + std::to_string(size.height());
            SCOPED_TRACE(name);
            grabAtSize(display.get(), window, size.width(), size.height());
            WidgetTree tree;
            if (!eventually(
                    [&] {
                        tree = probeWidgets();
                        return tree.size() == size && partsOf(tree, skin, title).size() == partCount;
                    },
                    20)) {
                ADD_FAILURE() << "the probe showed " << tree.count() << " widgets in " << tree.size().width() << "x"
                              << tree.size().height() << " with only " << namesOf(partsOf(tree, skin, title));
                continue;
            }
            // The shot shows the page from its top, as it opens.
            scrolledTo(window, "title", skin, title);
            pause(300);
            const QImage shot = grab(display.get(), window);
            saveArtefact(shot, "program-fit-" + name);
            EXPECT_EQ(shot.pixel(8, 60) == desk, skin == "retro");
            shots[name] = shot;
            for (const Part& part : partsOf(tree, skin, title)) {
                SCOPED_TRACE(part.what);
                const WidgetTree seen = scrolledTo(window, part.what, skin, title);
                checkFits(seen, partsOf(seen, skin, title), part.what);
            }
            for (const char* own : {"modern::NowPlaying", "retro::NowPlayingWindow", "retro::InfoWindow",
                                    "retro::VividtoneWindow", "retro::OutputWindow"}) {
                for (int node : tree.all(own)) {
                    EXPECT_GE(tree[node].rect.height(), tree[node].natural) << own << " squeezed";
                }
            }
        }
    };
    for (const char* language : {"en", "ja"}) {
        SCOPED_TRACE(language);
        // A profile of its own: a module already in the queue would not start again.
        qz::test::TempDir own;
        environment.insert("APPDATA", QString::fromStdString(own.path().string()));
        environment.insert("XDG_CACHE_HOME", QString::fromStdString(own.path().string()));
        useProbe(own.path() / "probe");
        {
            const std::filesystem::path file = own.path() / "quaverlark" / "library.db";
            std::filesystem::create_directories(file.parent_path());
            Database database(file);
            database.set("app.skin", "retro");
            database.set("app.language", language);
        }
        const Window window = start({QString::fromStdString(song.string())});
        ASSERT_NE(window, 0U);
        // Playing, the oscilloscope moves: the shots show the track under way.
        ASSERT_TRUE(eventually([&] {
            const QImage before = grab(display.get(), window);
            pause(400);
            return painted(before) && grab(display.get(), window) != before;
        })) << "nothing moves: the track never started";
        check(window, "retro", language);

        // The second item of the menu bar is the modern skin.
        grabAtSize(display.get(), window, 1440, 900);
        const std::vector<std::pair<int, int>> items = retroMenuItems(display.get(), window, 100, 700);
        ASSERT_GE(items.size(), 2U);
        xdotool({"mousemove", "--window", QString::number(window),
                 QString::number((items[1].first + items[1].second) / 2), "20", "click", "1"});
        ASSERT_TRUE(eventually([&] { return grab(display.get(), window).pixel(8, 60) != desk; }));
        check(window, "modern", language);
        askToClose(display.get(), window);
        ASSERT_TRUE(endsWithZero());
    }
    // The language changes the texts of the retro menu bar and of the modern sidebar, which hold
    // neither the clock nor the position.
    for (const char* skin : {"retro", "modern"}) {
        for (const QSize& size : sizes) {
            const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
            const QImage& english = shots[std::string(skin) + "-en-" + at];
            const QImage& japanese = shots[std::string(skin) + "-ja-" + at];
            const QRect texts = std::string(skin) == "retro" ? QRect(0, 0, 700, 44) : QRect(0, 100, 200, 200);
            EXPECT_TRUE(differsInside(english, japanese, texts)) << skin << " at " << at;
        }
    }
}

// A whole use of the retro skin, by pointer and keyboard only: choose the music folder in the library
// tab, search it, queue two of the tracks found, skip to the second and export it as an MP3, which the
// engine then plays. Each step waits for the screen or the profile's library to show its effect.
TEST_F(Program, InTheRetroSkinAListenerScansSearchesQueuesSkipsAndExportsAnMp3ThatPlays) {
    using namespace screen;
    qz::test::TempDir music;
    qz::test::TempDir exported;
    const std::filesystem::path modules =
        qz::test::fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/area1-game.mod").parent_path();
    // Two titles share the word the search looks for.
    const std::vector<std::string> names = {"area1-game.mod", "area2-game.mod", "high-score.mod", "over-theme.mod",
                                            "tecno-winn.mod"};
    for (const std::string& name : names) {
        std::filesystem::copy_file(modules / name, music.path() / name);
    }
    {
        std::filesystem::create_directories(databaseFile().parent_path());
        Database(databaseFile()).set("app.skin", "retro");
    }
    const Window window = start({});
    ASSERT_NE(window, 0U);
    QImage shot = grabAtSize(display.get(), window, 1440, 1040);
    const auto click = [&](QPoint at) {
        xdotool({"mousemove", "--window", QString::number(window), QString::number(at.x()), QString::number(at.y()),
                 "click", "1"});
    };
    const auto typeText = [&](const std::string& text) {
        xdotool({"type", "--delay", "40", QString::fromStdString(text)});
    };
    const auto keep = [&](const std::string& step) {
        pause(300);
        shot = grab(display.get(), window);
        saveArtefact(shot, "program-retro-use-" + step);
    };
    // The left column: the now-playing window, then the browser window with its tabs.
    int left = -1;
    int top = -1;
    const auto findBrowser = [&] {
        shot = grab(display.get(), window);
        left = leftColumn(shot);
        const std::vector<int> tops = left < 0 ? std::vector<int>() : windowTops(shot, left + 6);
        top = tops.size() >= 2 ? tops[1] : -1;
        return top > 0 && tabs(shot, left, top).size() >= 2;
    };
    const auto browserArea = [&] { return QRect(left, top + 36, 700, shot.height() - top - 36); };
    const auto openTab = [&](std::size_t index) {
        ASSERT_TRUE(eventually(findBrowser)) << "no browser window with tabs";
        const Span tab = tabs(shot, left, top)[index];
        click({(tab.from + tab.to) / 2, top + 17});
        ASSERT_TRUE(eventually([&] { return findBrowser() && tabs(shot, left, top)[index].colour == ink; }))
            << "tab " << index << " never showed selected";
    };

    // The library tab of a profile without a folder offers the one button that chooses it.
    ASSERT_NO_FATAL_FAILURE(openTab(1));
    std::vector<QRect> found;
    ASSERT_TRUE(eventually([&] {
        findBrowser();
        found = boxes(shot, browserArea(), {80, 24}, {320, 56});
        return found.size() == 1;
    })) << "no choose-folder button";
    keep("1-no-folder");
    click(found[0].center());

    // The runner's file dialogs are windows of their own: the whole path typed into the field that has
    // the keyboard, over what it holds, then Enter. While its completion list shows, Enter only closes
    // the list, so Enter goes again until the dialog is gone.
    Window chooser = 0;
    const auto dialogWindow = [&] {
        std::vector<Window> windows;
        collectWindows(display.get(), DefaultRootWindow(display.get()), windows);
        for (Window other : windows) {
            XWindowAttributes attributes;
            if (other != window && windowClass(display.get(), other) == "quaverlark" &&
                XGetWindowAttributes(display.get(), other, &attributes) != 0 && attributes.map_state == IsViewable &&
                !attributes.override_redirect && attributes.width > 200) {
                return other;
            }
        }
        return Window(0);
    };
    const auto answer = [&](const std::filesystem::path& path, const std::string& shotName) {
        ASSERT_TRUE(eventually([&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display.get(), &focus, &revert);
            return focus == chooser;
        })) << "the dialog never took the keyboard";
        pause(500);
        saveArtefact(grab(display.get(), DefaultRootWindow(display.get())), "program-retro-use-" + shotName);
        xdotool({"key", "ctrl+a"});
        typeText(path.string());
        bool gone = false;
        for (int attempt = 0; attempt < 5 && !gone; ++attempt) {
            xdotool({"key", "Return"});
            gone = eventually([&] { return dialogWindow() != chooser; }, 10);
        }
        ASSERT_TRUE(gone) << "the dialog stayed open";
    };
    ASSERT_TRUE(eventually([&] { return (chooser = dialogWindow()) != 0; })) << "no folder chooser";
    ASSERT_NO_FATAL_FAILURE(answer(music.path(), "2-folder-chooser"));

    // The scan lists every track of the folder.
    std::vector<int> rows;
    ASSERT_TRUE(eventually(
        [&] {
            findBrowser();
            rows = trackRows(shot, browserArea());
            return rows.size() == names.size();
        },
        180))
        << rows.size() << " track rows";
    keep("3-scanned");

    // The search field is the one box of its width in the toolbar; the search narrows the list.
    found = boxes(shot, QRect(left, top + 36, 700, 60), {200, 24}, {260, 48});
    ASSERT_EQ(found.size(), 1U) << "no search field";
    click(found[0].center());
    pause(300);
    typeText("area");
    ASSERT_TRUE(eventually([&] {
        findBrowser();
        rows = trackRows(shot, browserArea());
        return rows.size() == 2;
    })) << rows.size()
        << " track rows after the search";
    keep("4-searched");

    // Each row's add button, hovered (it turns over) and clicked; the first one added also starts it.
    Database store(databaseFile());
    for (std::size_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        // The list moves while the window above it grows, so the button is found again until it answers.
        std::optional<QPoint> plus;
        ASSERT_TRUE(eventually([&] {
            findBrowser();
            rows = trackRows(shot, browserArea());
            plus = rows.size() == 2 ? plusIcon(shot, QRect(left, rows[row] - 16, 700, 32)) : std::nullopt;
            if (!plus) {
                return false;
            }
            const QRgb face = shot.pixel(plus->x() - 9, plus->y() - 9);
            xdotool({"mousemove", "--window", QString::number(window), QString::number(plus->x()),
                     QString::number(plus->y())});
            pause(400);
            return grab(display.get(), window).pixel(plus->x() - 9, plus->y() - 9) != face;
        })) << "no add button that turns over under the pointer";
        click(*plus);
        ASSERT_TRUE(eventually([&] { return store.queue().size() == row + 1; })) << "the queue never grew";
    }
    ASSERT_TRUE(eventually([&] { return store.setting("app.queue.current") == "0"; }));
    keep("5-queued");

    // Next: the last cell of the now-playing window's transport row, five equal cells in one box.
    std::optional<QPoint> next;
    for (int y = 60; y < top && !next; ++y) {
        for (const Span& run : rowRuns(shot, y, left, left + 700)) {
            if (run.colour != ink || run.length() < 200 || run.length() > 420) {
                continue;
            }
            std::vector<Span> cells;
            for (const Span& cell : rowRuns(shot, y + 3, run.from, run.to)) {
                // The cell of the pause button is inverted while the track plays.
                if ((cell.colour == paper || cell.colour == ink) && cell.length() >= 30) {
                    cells.push_back(cell);
                }
            }
            if (cells.size() == 5 && cells[0].length() == cells[4].length()) {
                next = QPoint((cells[4].from + cells[4].to) / 2, y + 20);
                break;
            }
        }
    }
    ASSERT_TRUE(next.has_value()) << "no transport row";
    click(*next);
    ASSERT_TRUE(eventually([&] { return store.setting("app.queue.current") == "1"; })) << "skipping moved nothing";
    keep("6-skipped");

    // The queue tab lists both entries, the second one current (inverted).
    ASSERT_NO_FATAL_FAILURE(openTab(0));
    ASSERT_TRUE(eventually([&] {
        findBrowser();
        const std::vector<Span> runs = columnRuns(shot, left + 6, top + 36, shot.height());
        const auto first = std::find_if(runs.begin(), runs.end(), [](const Span& r) { return r.length() >= 40; });
        return first != runs.end() && first + 1 != runs.end() && first->colour == paper && first->length() <= 48 &&
               (first + 1)->colour == ink && (first + 1)->length() >= 40 && (first + 1)->length() <= 48;
    })) << "the queue does not show two entries with the second current";
    keep("7-queue");

    // Export from the menu bar: its third item while a track is current.
    const std::vector<std::pair<int, int>> items = retroMenuItems(display.get(), window, 100, 700);
    ASSERT_GE(items.size(), 3U);
    click({(items[2].first + items[2].second) / 2, 20});
    std::optional<QRect> inside;
    std::vector<std::pair<int, int>> bands;
    ASSERT_TRUE(eventually([&] {
        shot = grab(display.get(), window);
        inside = dialogInside(shot);
        bands = inside ? inkedBands(shot, *inside) : bands;
        return inside && bands.size() >= 4;
    })) << "no export dialog";
    // The last bands are the MP3 choice and the buttons, the primary export button rightmost.
    const auto buttonsMiddle = [&] { return (bands.back().first + bands.back().second) / 2; };
    const auto rightmostButton = [&] {
        int x = inside->right();
        while (x > inside->left() && qGray(shot.pixel(x, buttonsMiddle())) >= 128) {
            --x;
        }
        return QPoint(x - 14, buttonsMiddle());
    };
    const auto buttonsWidth = [&] {
        int x = inside->left();
        while (x < inside->right() && qGray(shot.pixel(x, buttonsMiddle())) >= 128) {
            ++x;
        }
        return rightmostButton().x() - x;
    };
    const QRect choosing = *inside;
    const std::pair<int, int> mp3 = bands[bands.size() - 2];
    click({inside->left() + 60, (mp3.first + mp3.second) / 2});
    keep("8-export-dialog");
    const int choosingButtons = buttonsWidth();
    click(rightmostButton());

    const std::filesystem::path mp3File = exported.path() / "area2.mp3";
    ASSERT_TRUE(eventually([&] { return (chooser = dialogWindow()) != 0; })) << "no save dialog";
    ASSERT_NO_FATAL_FAILURE(answer(mp3File, "9-save-dialog"));

    // The dialog follows the job to its end: no progress bar left and one button, narrower than the two.
    const auto ended = [&] {
        shot = grab(display.get(), window);
        inside = dialogInside(shot);
        // The same dialog, at the same width: not paper that a closing window left behind.
        if (!inside || inside->left() != choosing.left() || inside->right() != choosing.right()) {
            return false;
        }
        bands = inkedBands(shot, *inside);
        for (int y = inside->top(); y <= inside->bottom(); ++y) {
            for (const Span& run : rowRuns(shot, y, inside->left(), inside->right())) {
                if (run.colour == ink && run.length() > inside->width() / 2) {
                    return false;
                }
            }
        }
        return std::filesystem::exists(mp3File) && buttonsWidth() < choosingButtons * 2 / 3;
    };
    ASSERT_TRUE(eventually(ended, 300)) << "the export never ended";
    keep("10-exported");
    click(rightmostButton());
    ASSERT_TRUE(eventually([&] { return grab(display.get(), window).pixel(8, 60) == desk; }))
        << "the export dialog stayed open";

    askToClose(display.get(), window);
    EXPECT_TRUE(endsWithZero());
    const nlohmann::json queue = store.queue();
    ASSERT_EQ(queue.size(), 2U);
    EXPECT_EQ(queue[0]["ref"], (music.path() / "area1-game.mod").string());
    EXPECT_EQ(queue[1]["ref"], (music.path() / "area2-game.mod").string());
    EXPECT_EQ(store.setting("app.queue.current"), "1");
    EXPECT_EQ(store.root(), music.path().string());

    // The engine plays the file: an MP3 as long as the track, and not silent.
    EngineLibrary engine;
    ASSERT_TRUE(engine.play(music.path() / "area2-game.mod")) << engine.error();
    const double length = engine.status().duration;
    ASSERT_GT(length, 10.0);
    ASSERT_TRUE(engine.play(mp3File)) << engine.error();
    EXPECT_EQ(engine.info()["format"], "MP3");
    EXPECT_NEAR(engine.status().duration, length, 1.0);
    ASSERT_TRUE(eventually([&] { return engine.status().position > 1.0; }));
    EXPECT_GT(engine.loudness(), 0.01f);
}

} // namespace

// A PlayStation rip whose program crashes the emulator a moment into the track ends that track only:
// the queue goes on to the next entry, which plays (the position under the seek bar moves on), and the
// program runs on.
TEST_F(Program, APlayStationRipThatCrashesItsEmulatorEndsOnlyItsOwnTrack) {
    useProbe(profile.path() / "probe");
    const std::filesystem::path hostile = profile.path() / "hostile.psf";
    // Some tenths of a second of a counting loop, then a jump to the BIOS's reset vector.
    qz::test::writeBytes(hostile, qz::test::makeXsf(0x01, qz::test::psxExe(qz::test::assembleMips(
                                                              "li $t1, 5000000\n"
                                                              "wait: addiu $t1, $t1, -1\n bnez $t1, wait\n nop\n"
                                                              "li $t0, 0xBFC00000\n jr $t0\n nop\n"))));
    const Window window = start({QString::fromStdString(hostile.string()), QString::fromStdString(module)});
    ASSERT_NE(window, 0U);
    std::filesystem::create_directories(databaseFile().parent_path());
    EXPECT_TRUE(eventually([&] { return Database(databaseFile()).setting("app.queue.current") == "1"; }, 30))
        << "the queue did not go on to the module";
    // The seconds the modern skin shows under its seek bar, or -1 while it shows none.
    const auto shownPosition = [&] {
        const WidgetTree tree = probeWidgets();
        const std::vector<int> bar = tree.all("modern::ProgressBar");
        const std::vector<int> times = bar.size() == 1 ? tree.all("TextView", bar[0]) : std::vector<int>();
        const QRegularExpressionMatch time =
            QRegularExpression("^([0-9]+):([0-9]{2})$")
                .match(times.size() == 2 ? QString::fromStdString(tree[times[0]].name) : QString());
        return time.hasMatch() ? time.captured(1).toInt() * 60 + time.captured(2).toInt() : -1;
    };
    int first = -1;
    ASSERT_TRUE(eventually([&] { return (first = shownPosition()) >= 0; }, 30)) << "no position shown";
    EXPECT_TRUE(eventually([&] { return shownPosition() >= first + 2; }, 30)) << "the module does not play";
    EXPECT_EQ(program.state(), QProcess::Running);
    saveArtefact(grab(display.get(), window), "program-after-crashed-psf");
    askToClose(display.get(), window);
    EXPECT_TRUE(endsWithZero());
}
