#pragma once

#include "library/Database.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qz::test {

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
                int column = 0;
                for (const std::string* text :
                     {&track.ref, &track.file, &track.entry, &track.name, &track.folder, &track.backend, &track.format,
                      &track.player, &track.platform, &track.title, &track.author}) {
                    insert.bindText(++column, *text);
                }
                insert.bindInt(++column, track.subsongs);
                insert.bindInt(++column, track.startSubsong);
                insert.bindDuration(++column, track.duration);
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
