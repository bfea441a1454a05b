#pragma once

#include "support/Fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qz::test {

// Points the system's temporary folder (TMPDIR) at a fresh folder for the object's life, so that a
// test sees only the "quaverlark-" folders its own code made, not those of other processes.
class PrivateTmp {
public:
    PrivateTmp() {
        if (const char* old = std::getenv("TMPDIR")) {
            previous_ = old;
        }
        setenv("TMPDIR", dir_.path().c_str(), 1);
    }
    ~PrivateTmp() {
        if (previous_) {
            setenv("TMPDIR", previous_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    PrivateTmp(const PrivateTmp&) = delete;
    PrivateTmp& operator=(const PrivateTmp&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }

    // The "quaverlark-" folders in it, sorted.
    std::vector<std::filesystem::path> extractionFolders() const {
        std::vector<std::filesystem::path> folders;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            if (entry.path().filename().string().starts_with("quaverlark-")) {
                folders.push_back(entry.path());
            }
        }
        std::sort(folders.begin(), folders.end());
        return folders;
    }

private:
    TempDir dir_;
    std::optional<std::string> previous_;
};

} // namespace qz::test
