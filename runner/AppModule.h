#pragma once

#include "embed/AppEntry.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The loaded app.so. It stays loaded until this object goes, which must be after everything the
// application made (the window and the message bus).
class AppModule {
public:
    // Throws std::runtime_error with the loader's reason when the file cannot be loaded or lacks the
    // entry point.
    explicit AppModule(const std::filesystem::path& path);

    int start(embed::ViewHost& host, embed::BinaryMessenger& messenger, const std::vector<std::string>& arguments);

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, Closer> handle_;
    embed::AppStartFunction* start_ = nullptr;
};
