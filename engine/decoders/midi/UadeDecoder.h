#pragma once

#include <string>

namespace qz {

// The Amiga backend's process-wide data folder (its replayers and configuration). The backend
// itself is not part of this build; the folder the application hands over is still kept.
class UadeDecoderFactory {
public:
    // Written once at start-up, before any Amiga file is probed, from the thread that calls the
    // global setters; no lock, no check of the folder.
    static void setDataDirectory(const std::string& folder);
    // The folder last set; empty means the replayer's own default.
    static std::string dataDirectory();
};

} // namespace qz
