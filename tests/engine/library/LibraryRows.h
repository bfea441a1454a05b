#pragma once

#include "library/Database.h"
#include "library/LibraryQuery.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qz::test {

// The message of what call throws, or "no failure".
inline std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no failure";
}

inline LibraryTrack makeTrack(const std::string& ref, const std::string& folder, const std::string& title = "",
                              const std::string& platform = "amiga", const std::string& format = "ProTracker") {
    LibraryTrack track;
    track.ref = ref;
    track.file = ref;
    track.name = std::filesystem::path(ref).filename().string();
    track.folder = folder;
    track.backend = "openmpt";
    track.format = format;
    track.player = "player";
    track.platform = platform;
    track.title = title;
    return track;
}

// (value, count) of each facet, in order.
inline std::vector<std::pair<std::string, int>> pairs(const std::vector<LibraryFacet>& facets) {
    std::vector<std::pair<std::string, int>> list;
    for (const LibraryFacet& facet : facets) {
        list.emplace_back(facet.value, facet.count);
    }
    return list;
}

// Writes index rows as a scan would, on a connection of its own, in one transaction.
class RowWriter {
public:
    explicit RowWriter(const std::filesystem::path& database) : db_(openDatabase(database)) {}

    void add(const LibraryTrack& track, const std::vector<std::optional<double>>& durations = {}) {
        pending_.push_back({track, durations});
    }

    void commit() {
        transaction(db_.get(), [&] {
            Statement file(db_.get(), "INSERT OR IGNORE INTO files (path, size, mtime, scan) VALUES (?, 1, 1, 1)");
            Statement insert(db_.get(), "INSERT INTO tracks (" + trackColumns("") +
                                            ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            Statement subsong(db_.get(), "INSERT INTO subsongs (track, number, duration) VALUES (?, ?, ?)");
            for (const auto& [track, durations] : pending_) {
                file.bindText(1, track.file);
                file.step();
                file.reset();
                qz::bindTrack(insert, track);
                insert.step();
                insert.reset();
                for (std::size_t i = 0; i < durations.size(); ++i) {
                    subsong.bindText(1, track.ref);
                    subsong.bindInt(2, static_cast<std::int64_t>(i));
                    subsong.bindDuration(3, durations[i]);
                    subsong.step();
                    subsong.reset();
                }
            }
        });
        pending_.clear();
    }

    sqlite3* db() const { return db_.get(); }

private:
    struct Pending {
        LibraryTrack track;
        std::vector<std::optional<double>> durations;
    };
    Connection db_;
    std::vector<Pending> pending_;
};

} // namespace qz::test
