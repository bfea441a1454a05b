#pragma once

namespace embed {

class BinaryMessenger;
class ViewHost;

// The one function that app.so exports, looked up by the name below. The runner calls it once on
// the UI thread after it has made the QApplication, the main window with its view host and the
// message bus, and passes the command-line arguments after the program path. The application fills
// the host and opens its channels on the messenger; whatever it keeps must belong to its root view
// or to objects that end with it, because the runner deletes the window, then the bus, and only then
// unloads the module. Returns 0 when the application started; anything else ends the runner with
// exit code 1.
using AppStartFunction = int(ViewHost* host, BinaryMessenger* messenger, int argc, const char* const* argv) noexcept;

inline constexpr char appStartName[] = "quaverlark_app_start";

} // namespace embed
