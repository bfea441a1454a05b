#include "core/LazyLibrary.h"

#include "core/Decoder.h"

#include <dlfcn.h>

#include <stdexcept>

namespace qz {

LazyLibrary& LazyLibrary::kept(std::string what, std::vector<std::string> sonames) {
    return *new LazyLibrary(std::move(what), std::move(sonames));
}

LazyLibrary::LazyLibrary(std::string what, std::vector<std::string> sonames)
    : what_(std::move(what)), sonames_(std::move(sonames)) {}

bool LazyLibrary::load() {
    std::call_once(once_, [this] {
        std::vector<void*> opened;
        for (const std::string& soname : sonames_) {
            void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                const char* reason = dlerror();
                error_ = what_ + " non disponibile: " + (reason != nullptr ? reason : soname);
                // What did open stays loaded: closing it again is not worth the risk of its destructors.
                return;
            }
            opened.push_back(handle);
        }
        handles_ = std::move(opened);
    });
    return error_.empty();
}

void LazyLibrary::require() {
    if (!load()) {
        throw DecoderError(error_);
    }
}

void* LazyLibrary::address(const char* symbol) {
    if (!load()) {
        throw std::runtime_error(error_);
    }
    for (void* handle : handles_) {
        if (void* found = dlsym(handle, symbol)) {
            return found;
        }
    }
    throw std::runtime_error(what_ + " non disponibile: manca " + symbol);
}

} // namespace qz
