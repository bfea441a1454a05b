#pragma once

#include "library/Database.h"
#include "library/LibraryQuery.h"

#include <vector>

namespace qz {

// Search, facets and folders answered by SQL on the tracks table itself, with the results and the
// order of the library's in-memory index: the library answers this way until its index is read.
// Runs on the caller's connection, in the caller's transaction and under the caller's lock.
class SqlSearch {
public:
    explicit SqlSearch(sqlite3* db) : db_(db) {}

    LibrarySearchResult search(const LibraryQuery& query) const;
    LibraryFacetCounts facets(const LibraryQuery& query) const;
    std::vector<LibraryFacet> folders(const LibraryQuery& query) const;

private:
    sqlite3* db_;
};

} // namespace qz
