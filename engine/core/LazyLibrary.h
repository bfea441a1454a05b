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
    // The object for these libraries, made once by each caller and kept until the process is gone:
    // objects made by the libraries are still released through it while the process exits, after
    // every destructor of static storage has run. The libraries are known by the names the dynamic
    // loader knows them (their sonames) and are opened in this order, all of them or none; `what`
    // names them in the failure message.
    static LazyLibrary& kept(std::string what, std::vector<std::string> sonames);

    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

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
    LazyLibrary(std::string what, std::vector<std::string> sonames);
    // Never destroyed, so that no static object can hold one that exit destroys before its users.
    ~LazyLibrary() = delete;

    void* address(const char* symbol);

    std::string what_;
    std::vector<std::string> sonames_;
    std::once_flag once_;
    std::vector<void*> handles_;
    std::string error_;
};

} // namespace qz
