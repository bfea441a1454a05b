#pragma once

#include "library/Database.h"
#include "library/LibraryQuery.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz {

// What searches, facets and folder listings read of the tracks table, held in memory so that they
// answer while the listener types. Gives the results of the LIKE, IN and range conditions on the
// table itself: ASCII letters fold, every other character matches exactly, values compare by bytes.
// Not thread-safe: the library calls it under its own lock.
class TrackIndex {
public:
    // Everything in the table, replacing what was held.
    void load(sqlite3* db);
    // Brings the rows of refs in line with the table: changed, added or gone.
    void refresh(sqlite3* db, const std::vector<std::string>& refs);

    // The references of the page in page order; returns how many tracks match in all.
    std::int32_t page(const LibraryQuery& query, std::vector<std::string>& refs) const;
    LibraryFacetCounts facets(const LibraryQuery& query) const;
    std::vector<LibraryFacet> folders(const LibraryQuery& query) const;

private:
    struct Row {
        const std::string* ref = nullptr; // key of slots_; null for a free slot
        std::uint32_t text = 0;           // "title\nauthor\nname" in text_, ASCII letters lowered
        std::uint32_t titleSize = 0;
        std::uint32_t authorSize = 0;
        std::uint32_t size = 0;
        std::uint32_t folder = 0;
        std::uint32_t platform = 0;
        std::uint32_t format = 0;
        bool plain = false; // valid UTF-8 without NUL: a byte search gives LIKE's answer
    };

    // Looks texts up by view, without making a string of each row's value.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    using TextIds = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;

    // Distinct values of one column, by id.
    struct Values {
        std::uint32_t id(std::string_view value);
        std::vector<std::string> texts;
        TextIds ids;
    };

    struct Folder {
        std::string text;
        std::string lowered;
        bool plain = false;
    };

    struct Word;
    struct Conditions;

    void clear();
    // Adds the current row of select (ref, name, folder, platform, format, title, author); returns its slot.
    std::uint32_t add(const Statement& select);
    bool before(std::uint32_t a, std::uint32_t b) const;
    std::string_view name(const Row& row) const;
    // Puts the rows and their texts in page order, stale texts dropped: the queries then walk memory
    // in one direction.
    void relayout();

    // Per slot: every word occurs in title, author, name or folder. None when there is no word.
    std::optional<std::vector<std::uint8_t>> textMatches(std::string_view words) const;
    void markWord(const Word& word, std::vector<std::uint8_t>& found) const;
    // Per folder id: the folder condition of the query.
    std::vector<std::uint8_t> inFolder(const std::string& folder, bool recursive) const;
    std::vector<std::uint8_t> below(const std::string& folder) const;

    std::vector<Row> rows_;
    std::vector<std::uint32_t> freeSlots_;
    std::unordered_map<std::string, std::uint32_t> slots_;
    std::vector<std::uint32_t> order_; // live slots in page order
    std::string text_;                 // the rows' texts, each followed by '\n'
    // (offset in text_, slot) in text_ order; an entry whose slot moved or went is stale.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> textOwners_;
    std::size_t deadText_ = 0;
    std::vector<Folder> folderList_;
    TextIds folderIds_;
    Values platforms_;
    Values formats_;
};

} // namespace qz
