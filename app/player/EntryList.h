#pragma once

#include "core/Track.h"

#include <optional>
#include <vector>

// The editing rules the play queue and the playlists share. An entry is the same entry as another when
// both name the same reference and the same subsong (the whole file being a subsong of its own), and
// no rule lets a list hold the same entry twice.

// Appends the tracks that the list does not hold yet, the first of equal ones among them too; returns
// how many were appended.
int addEntries(std::vector<Track>& list, const std::vector<Track>& tracks);

// Gives the entry at the index the subsong, unless another entry already is that same entry. False
// when the index is outside the list or the change is refused.
bool setSubsong(std::vector<Track>& list, int index, std::optional<int> subsong);

// Takes the entry out at `from` and inserts it at `to`; false when either index is outside the list or
// both are equal.
bool moveEntry(std::vector<Track>& list, int from, int to);

// Whether the index points into a list of that size.
inline bool validIndex(int index, std::size_t size) {
    return index >= 0 && static_cast<std::size_t>(index) < size;
}
