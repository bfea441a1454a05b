#include "library/library.h"

#include "library/Library.h"

#include "core/Json.h"
#include "core/Text.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LibraryHandle {
    explicit LibraryHandle(const std::filesystem::path& path) : library(path) {}
    LibraryHandle(const LibraryHandle&) = delete;
    LibraryHandle& operator=(const LibraryHandle&) = delete;
    // A running scan stops at its next look at the flag; its thread is joined before anything goes.
    ~LibraryHandle() {
        cancelRequested = true;
        if (scanThread.joinable()) {
            scanThread.join();
        }
    }

    qz::Library library;
    std::thread scanThread;
    std::atomic<bool> scanning{false};
    std::atomic<bool> cancelRequested{false};
    qz::ScanProgress progress;
    std::mutex mutex; // guards lastScan and scanError
    qz::ScanResult lastScan;
    std::string scanError;
    std::string lastError;
    std::string databaseText;
    std::string rootText;
    std::string searchText;
    std::string facetsText;
    std::string foldersText;
    std::string trackText;
    std::string playlistsText;
    std::string entriesText;
    std::string importText;
    std::string settingText;
};

namespace {

std::string_view textOf(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

void recordFailure(LibraryHandle* handle) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            handle->lastError = error.what();
        } catch (...) {
            handle->lastError = "errore sconosciuto";
        }
    } catch (...) {
        handle->lastError.clear(); // out of memory for the message itself
    }
}

// Runs work; a failure becomes the last error and the given failure result.
template <typename Result, typename Work> Result attempt(LibraryHandle* handle, Result failure, Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        recordFailure(handle);
        return failure;
    }
}

// A text result replaces its buffer only when it was built whole; a failure leaves the fallback there.
template <typename Work>
const char* textResult(LibraryHandle* handle, std::string& buffer, const char* fallback, Work&& work) noexcept {
    try {
        buffer = work();
        return buffer.c_str();
    } catch (...) {
        recordFailure(handle);
    }
    try {
        buffer = fallback;
        return buffer.c_str();
    } catch (...) {
        return fallback;
    }
}

// A failure returns NULL and keeps the buffer as it was.
template <typename Work> const char* textOrNull(LibraryHandle* handle, std::string& buffer, Work&& work) noexcept {
    try {
        std::string text = work();
        buffer.swap(text);
        return buffer.c_str();
    } catch (...) {
        recordFailure(handle);
        return nullptr;
    }
}

// Non-empty pieces between line feeds; nothing else is special or trimmed.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) {
            pieces.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

qz::LibraryQuery makeQuery(const char* text, const char* platforms, const char* formats, const char* folder) {
    qz::LibraryQuery query;
    query.text = textOf(text);
    query.platforms = lines(textOf(platforms));
    query.formats = lines(textOf(formats));
    query.folder = textOf(folder);
    return query;
}

std::string trackFields(const qz::LibraryTrack& track) {
    using qz::json::string;
    return "\"ref\":" + string(track.ref) + ",\"file\":" + string(track.file) + ",\"entry\":" + string(track.entry) +
           ",\"name\":" + string(track.name) + ",\"folder\":" + string(track.folder) +
           ",\"backend\":" + string(track.backend) + ",\"format\":" + string(track.format) +
           ",\"player\":" + string(track.player) + ",\"platform\":" + string(track.platform) +
           ",\"platformName\":" + string(qz::platformName(track.platform)) + ",\"title\":" + string(track.title) +
           ",\"author\":" + string(track.author) + ",\"subsongs\":" + std::to_string(track.subsongs) +
           ",\"startSubsong\":" + std::to_string(track.startSubsong) +
           ",\"duration\":" + qz::json::number(track.duration);
}

std::string facetArray(const std::vector<qz::LibraryFacet>& facets) {
    return qz::json::array(facets, [](const qz::LibraryFacet& facet) {
        return "{\"name\":" + qz::json::string(facet.value) + ",\"count\":" + std::to_string(facet.count) + "}";
    });
}

// One entry a line: subsong (empty for none), tab, reference, tab, name (which may hold tabs).
std::vector<qz::PlaylistEntry> parseEntries(const char* text) {
    std::vector<qz::PlaylistEntry> entries;
    for (const std::string& line : lines(textOf(text))) {
        const std::size_t first = line.find('\t');
        const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (first == std::string::npos || first + 1 == line.size() || second == std::string::npos) {
            throw std::runtime_error("voce di playlist non valida: " + line);
        }
        qz::PlaylistEntry entry;
        if (first > 0) {
            // After leading white space and a plus sign the rest of the field is the number; -1 would
            // read back as "no subsong" and merge with the whole-file entry.
            const char* start = line.data();
            const char* const fieldEnd = line.data() + first;
            while (start < fieldEnd && std::isspace(static_cast<unsigned char>(*start))) {
                ++start;
            }
            if (start < fieldEnd && *start == '+') {
                ++start;
            }
            std::int32_t subsong = -1;
            const auto [end, error] = std::from_chars(start, fieldEnd, subsong);
            if (error != std::errc() || end != fieldEnd || subsong < 0) {
                throw std::runtime_error("voce di playlist non valida: " + line);
            }
            entry.subsong = subsong;
        }
        entry.ref = line.substr(first + 1, second - first - 1);
        entry.name = line.substr(second + 1);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

extern "C" {

LibraryHandle* qz_library_open(const char* path) {
    try {
        const std::filesystem::path file =
            textOf(path).empty() ? qz::Library::defaultPath() : std::filesystem::path(textOf(path));
        return std::make_unique<LibraryHandle>(file).release();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quaverlark: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "quaverlark: errore sconosciuto\n");
    }
    return nullptr;
}

const char* qz_library_default_database(void) {
    static std::string text;
    try {
        text = qz::Library::defaultPath().string();
    } catch (...) {
        text.clear();
    }
    return text.c_str();
}

void qz_library_close(LibraryHandle* handle) {
    std::unique_ptr<LibraryHandle> owned(handle);
}

const char* qz_library_last_error(LibraryHandle* handle) {
    return handle->lastError.c_str();
}

const char* qz_library_database(LibraryHandle* handle) {
    return textResult(handle, handle->databaseText, "", [&] { return handle->library.path().string(); });
}

const char* qz_library_root(LibraryHandle* handle) {
    return textResult(handle, handle->rootText, "", [&] { return handle->library.root().string(); });
}

int32_t qz_library_set_root(LibraryHandle* handle, const char* path) {
    return attempt(handle, -1, [&] {
        if (handle->scanning) {
            throw std::runtime_error("scansione in corso");
        }
        handle->library.setRoot(std::filesystem::path(textOf(path)));
        return 0;
    });
}

int32_t qz_library_scan(LibraryHandle* handle) {
    return attempt(handle, -1, [&] {
        if (handle->scanning) {
            throw std::runtime_error("scansione già in corso");
        }
        if (handle->library.root().empty()) {
            throw std::runtime_error("cartella della libreria non scelta");
        }
        if (handle->scanThread.joinable()) {
            handle->scanThread.join();
        }
        qz::ScanProgress& progress = handle->progress;
        progress.counting = true;
        progress.total = 0;
        progress.checked = 0;
        progress.changed = 0;
        progress.tracks = 0;
        {
            std::lock_guard lock(handle->mutex);
            handle->lastScan = qz::ScanResult();
            handle->scanError.clear();
        }
        handle->cancelRequested = false;
        handle->scanning = true;
        try {
            handle->scanThread = std::thread([handle] {
                qz::ScanResult result;
                std::string message;
                try {
                    result = handle->library.scan(handle->progress, handle->cancelRequested);
                } catch (const std::exception& error) {
                    message = error.what();
                } catch (...) {
                    message = "errore sconosciuto";
                }
                {
                    std::lock_guard lock(handle->mutex);
                    handle->lastScan = result;
                    handle->scanError = std::move(message);
                }
                handle->scanning = false;
            });
        } catch (...) {
            handle->scanning = false;
            throw;
        }
        return 0;
    });
}

void qz_library_cancel_scan(LibraryHandle* handle) {
    handle->cancelRequested = true;
}

void qz_library_scan_status(LibraryHandle* handle, ScanStatusRecord* record) {
    const qz::ScanProgress& progress = handle->progress;
    record->running = handle->scanning ? 1 : 0;
    record->counting = handle->scanning && progress.counting ? 1 : 0;
    record->total = progress.total;
    record->checked = progress.checked;
    record->changed = progress.changed;
    record->tracks = progress.tracks;
    std::lock_guard lock(handle->mutex);
    record->removed = handle->lastScan.removed;
    record->hasError = handle->scanError.empty() ? 0 : 1;
    if (record->hasError != 0) {
        try {
            handle->lastError = handle->scanError;
        } catch (...) {
            handle->lastError.clear();
        }
    }
}

const char* qz_library_search(LibraryHandle* handle, const char* text, const char* platforms, const char* formats,
                              const char* folder, int32_t recursive, int32_t offset, int32_t limit) {
    return textOrNull(handle, handle->searchText, [&] {
        qz::LibraryQuery query = makeQuery(text, platforms, formats, folder);
        query.recursive = recursive != 0;
        query.offset = offset;
        query.limit = limit;
        const qz::LibrarySearchResult result = handle->library.search(query);
        return "{\"total\":" + std::to_string(result.total) + ",\"tracks\":" +
               qz::json::array(result.tracks,
                               [](const qz::LibraryTrack& track) { return "{" + trackFields(track) + "}"; }) +
               "}";
    });
}

const char* qz_library_facets(LibraryHandle* handle, const char* text, const char* platforms, const char* formats,
                              const char* folder) {
    return textOrNull(handle, handle->facetsText, [&] {
        const qz::LibraryFacetCounts counts = handle->library.facets(makeQuery(text, platforms, formats, folder));
        const std::string platformItems = qz::json::array(counts.platforms, [](const qz::LibraryFacet& facet) {
            return "{\"id\":" + qz::json::string(facet.value) +
                   ",\"name\":" + qz::json::string(qz::platformName(facet.value)) +
                   ",\"count\":" + std::to_string(facet.count) + "}";
        });
        return "{\"platforms\":" + platformItems + ",\"formats\":" + facetArray(counts.formats) + "}";
    });
}

const char* qz_library_folders(LibraryHandle* handle, const char* text, const char* platforms, const char* formats,
                               const char* folder) {
    return textOrNull(handle, handle->foldersText,
                      [&] { return facetArray(handle->library.folders(makeQuery(text, platforms, formats, folder))); });
}

const char* qz_library_track(LibraryHandle* handle, const char* ref) {
    return textResult(handle, handle->trackText, "", [&]() -> std::string {
        const std::optional<qz::LibraryTrack> track = handle->library.track(textOf(ref));
        if (!track) {
            return {};
        }
        const auto durations = handle->library.subsongDurations(textOf(ref));
        return "{" + trackFields(*track) + ",\"durations\":" +
               qz::json::array(durations,
                               [](const std::optional<double>& duration) { return qz::json::number(duration); }) +
               "}";
    });
}

const char* qz_library_playlists(LibraryHandle* handle) {
    return textOrNull(handle, handle->playlistsText, [&] {
        return qz::json::array(handle->library.playlists(), [](const qz::PlaylistRow& row) {
            return "{\"id\":" + std::to_string(row.id) + ",\"name\":" + qz::json::string(row.name) +
                   ",\"count\":" + std::to_string(row.count) + "}";
        });
    });
}

int64_t qz_library_playlist_create(LibraryHandle* handle, const char* name) {
    return attempt(handle, int64_t{-1}, [&] { return handle->library.createPlaylist(textOf(name)); });
}

int32_t qz_library_playlist_rename(LibraryHandle* handle, int64_t id, const char* name) {
    return attempt(handle, -1, [&] {
        handle->library.renamePlaylist(id, textOf(name));
        return 0;
    });
}

int32_t qz_library_playlist_delete(LibraryHandle* handle, int64_t id) {
    return attempt(handle, -1, [&] {
        handle->library.deletePlaylist(id);
        return 0;
    });
}

const char* qz_library_playlist_entries(LibraryHandle* handle, int64_t id) {
    return textOrNull(handle, handle->entriesText, [&] {
        return qz::json::array(handle->library.playlistEntries(id), [](const qz::PlaylistEntry& entry) {
            return "{\"ref\":" + qz::json::string(entry.ref) +
                   ",\"subsong\":" + (entry.subsong ? std::to_string(*entry.subsong) : "null") +
                   ",\"name\":" + qz::json::string(entry.name) +
                   ",\"track\":" + (entry.track ? "{" + trackFields(*entry.track) + "}" : "null") + "}";
        });
    });
}

int32_t qz_library_playlist_set_entries(LibraryHandle* handle, int64_t id, const char* entries) {
    return attempt(handle, -1, [&] {
        handle->library.setPlaylistEntries(id, parseEntries(entries));
        return 0;
    });
}

int32_t qz_library_playlist_export(LibraryHandle* handle, int64_t id, const char* path) {
    return attempt(handle, -1, [&] {
        handle->library.exportM3u(id, std::filesystem::path(textOf(path)));
        return 0;
    });
}

const char* qz_library_playlist_import(LibraryHandle* handle, const char* path) {
    return textOrNull(handle, handle->importText, [&] {
        const qz::M3uImportResult result = handle->library.importM3u(std::filesystem::path(textOf(path)));
        return "{\"id\":" + std::to_string(result.id) + ",\"name\":" + qz::json::string(result.name) +
               ",\"count\":" + std::to_string(result.count) + ",\"missing\":" + std::to_string(result.missing) + "}";
    });
}

int64_t qz_library_queue(LibraryHandle* handle) {
    return attempt(handle, int64_t{-1}, [&] { return handle->library.queue(); });
}

const char* qz_library_setting(LibraryHandle* handle, const char* key) {
    return textResult(handle, handle->settingText, "", [&] { return handle->library.setting(textOf(key)); });
}

int32_t qz_library_set_setting(LibraryHandle* handle, const char* key, const char* value) {
    return attempt(handle, -1, [&] {
        handle->library.setSetting(textOf(key), textOf(value));
        return 0;
    });
}

} // extern "C"
