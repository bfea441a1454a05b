/*
 * Edits a track list in place and refuses changes that would make two entries equal.
 */
#include "EntryList.h"

#include <set>
#include <utility>

int addEntries(std::vector<Track>& list, const std::vector<Track>& tracks) {
    std::set<std::pair<std::optional<int>, QString>> held;
    for (const Track& entry : list) {
        held.emplace(entry.subsong, entry.ref);
    }
    int added = 0;
    for (const Track& track : tracks) {
        // emplace tests and records in one step, so repeats within tracks are caught too: adding
        // A, B, B to a list with A appends one.
        if (held.emplace(track.subsong, track.ref).second) {
            list.push_back(track);
            ++added;
        }
    }
    return added;
}

bool setSubsong(std::vector<Track>& list, int index, std::optional<int> subsong) {
    if (!validIndex(index, list.size())) {
        return false;
    }
    const Track changed = list[index].withSubsong(subsong);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The entry itself is skipped, so setting the subsong it already has succeeds.
        if (static_cast<int>(i) != index && list[i].sameEntry(changed)) {
            return false;
        }
    }
    list[index] = changed;
    return true;
}

bool moveEntry(std::vector<Track>& list, int from, int to) {
    if (!validIndex(from, list.size()) || !validIndex(to, list.size()) || from == to) {
        return false;
    }
    Track moved = std::move(list[from]);
    list.erase(list.begin() + from);
    // The target is the position in the finished list: moving 0 to 2 in a, b, c leaves b, c, then
    // gives b, c, a.
    list.insert(list.begin() + to, std::move(moved));
    return true;
}
