#pragma once

#include "library/LibraryQuery.h"

#include <string>
#include <string_view>
#include <vector>

namespace qz {

// The orders the library lists tracks, platforms, formats and folders in, shared by its in-memory
// index and by the table, so that both give one answer.

// SQLite's NOCASE: ASCII letters folded, then bytes, a prefix first; less than, equal to or greater
// than zero.
int nocaseCompare(std::string_view a, std::string_view b);

// ASCII letters folded (SQLite's NOCASE), and bytes among values that differ only in case.
bool caseFoldedOrder(const LibraryFacet& a, const LibraryFacet& b);

// Most tracks first, equal counts by bytes.
bool countedOrder(const LibraryFacet& a, const LibraryFacet& b);

// The child folders of parent, each with the tracks of its whole subtree, in case-folded order, from
// the counts of the folders strictly below parent.
std::vector<LibraryFacet> childFolders(const std::string& parent, const std::vector<LibraryFacet>& below);

} // namespace qz
