#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace qz {

// System libraries that only some backends need, opened the first time one of them is needed rather
// than with the engine: the heavy ones take tens of milliseconds to load and pull in hundreds of
// others that a listener who never plays such a file would wait for at every start. Opened at most
// once per process and never closed. Any thread.
class LazyLibrary {
public:
    // The libraries by the names the dynamic loader knows them (their sonames), opened in this order,
    // all of them or none; `what` names them in the failure message.
    LazyLibrary(std::string what, std::vector<std::string> sonames);

    // Opens the libraries at the first call and answers whether they are open; later calls only answer.
    bool load();
    // After a failed load: what could not be opened and why, as a user-visible message.
    const std::string& error() const { return error_; }
    // load, throwing DecoderError with error() when the libraries cannot be opened.
    void require();
    // The address of a function of the libraries, opening them first. Throws std::runtime_error with
    // error() when they cannot be opened, or naming the function when none of them has it.
    template <typename Function> Function function(const char* symbol) {
        return reinterpret_cast<Function>(address(symbol));
    }

private:
    void* address(const char* symbol);

    std::string what_;
    std::vector<std::string> sonames_;
    std::once_flag once_;
    std::vector<void*> handles_;
    std::string error_;
};

} // namespace qz
