#pragma once

#include "library/Database.h"
#include "library/LibraryQuery.h"

#include <cstdint>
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
    class Filter;

    // The query without a condition, which the indexes answer at once.
    LibrarySearchResult everything(std::int64_t offset, std::int64_t limit) const;
    // Counts the matches and keeps the page in one pass over them.
    LibrarySearchResult matching(const Filter& filter, std::int64_t offset, std::int64_t limit) const;
    // Any condition means reading the table: both lists are counted in one pass over it, each leaving
    // out its own list.
    LibraryFacetCounts bothLists(const Filter& shared, const LibraryQuery& query) const;
    // Every track counted by one column. column and order are fixed texts of this class, never a caller's.
    std::vector<LibraryFacet> countBy(const char* column, const char* order) const;

    sqlite3* db_;
};

} // namespace qz
