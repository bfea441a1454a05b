#include "library/SqlSearch.h"

#include "library/FacetOrder.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qz {

namespace {

// The connection's scan cache size for as long as the object lives, and its own size again after.
class ScanCache {
public:
    explicit ScanCache(sqlite3* db) : db_(db) {
        Statement current(db_, "PRAGMA cache_size");
        current.step();
        restore_ = "PRAGMA cache_size = " + std::to_string(current.integer(0));
        exec(db_, scanCacheSize);
    }
    ScanCache(const ScanCache&) = delete;
    ScanCache& operator=(const ScanCache&) = delete;
    ~ScanCache() { sqlite3_exec(db_, restore_.c_str(), nullptr, nullptr, nullptr); }

private:
    sqlite3* db_;
    std::string restore_;
};

} // namespace

// The conditions of a query as SQL text with placeholders, and the values bound to them in order.
// The words go last: a scan tests the conditions in the order written, and theirs cost the most.
class SqlSearch::Filter {
public:
    // Each word must occur in title, author, file name or folder; LIKE folds ASCII letters only.
    void text(std::string_view words) {
        constexpr std::string_view whiteSpace = " \t\n\v\f\r";
        std::size_t start = words.find_first_not_of(whiteSpace);
        while (start != std::string_view::npos) {
            const std::size_t end = words.find_first_of(whiteSpace, start);
            const std::string_view word = words.substr(start, end - start);
            std::string pattern = "%";
            if (word.find_first_of("%_") == std::string_view::npos) {
                // LIKE without an escape character costs less per row, and a backslash is then a
                // character like any other.
                pattern += word;
                clause_ += " AND (title LIKE ? OR author LIKE ? OR name LIKE ? OR folder LIKE ?)";
            } else {
                for (char c : word) {
                    if (c == '%' || c == '_' || c == '\\') {
                        pattern += '\\';
                    }
                    pattern += c;
                }
                clause_ += " AND (title LIKE ? ESCAPE '\\' OR author LIKE ? ESCAPE '\\' OR name LIKE ? ESCAPE '\\'"
                           " OR folder LIKE ? ESCAPE '\\')";
            }
            pattern += '%';
            parameters_.insert(parameters_.end(), 4, pattern);
            start = words.find_first_not_of(whiteSpace, end);
        }
    }

    // column is one of the fixed names, never a caller's text.
    void oneOf(std::string_view column, const std::vector<std::string>& values) {
        if (values.empty()) {
            return;
        }
        lists_ = true;
        clause_ += " AND " + std::string(column) + " IN (?";
        for (std::size_t i = 1; i < values.size(); ++i) {
            clause_ += ", ?";
        }
        clause_ += ")";
        parameters_.insert(parameters_.end(), values.begin(), values.end());
    }

    // "0" follows "/" in byte order: the range holds exactly the folder's subtree.
    void inFolder(const std::string& folder, bool recursive) {
        if (!recursive) {
            clause_ += " AND folder = ?";
            parameters_.push_back(folder);
        } else if (!folder.empty()) {
            clause_ += " AND (folder = ? OR (folder >= ? AND folder < ?))";
            parameters_.insert(parameters_.end(), {folder, folder + "/", folder + "0"});
        }
    }

    void below(const std::string& folder) {
        if (folder.empty()) {
            clause_ += " AND folder <> ''";
        } else {
            clause_ += " AND folder >= ? AND folder < ?";
            parameters_.insert(parameters_.end(), {folder + "/", folder + "0"});
        }
    }

    // The table and the conditions. A list's index would give the rows in its own order, each looked
    // up in the table at random: several times a scan once the list holds more than a few of them.
    std::string from() const { return (lists_ ? " FROM tracks NOT INDEXED" : " FROM tracks") + clause_; }
    bool empty() const { return clause_ == " WHERE 1"; }

    // Returns the number of placeholders bound.
    int bind(Statement& statement) const {
        int index = 0;
        for (const std::string& value : parameters_) {
            statement.bindText(++index, value);
        }
        return index;
    }

private:
    std::string clause_ = " WHERE 1";
    std::vector<std::string> parameters_;
    bool lists_ = false;
};

LibrarySearchResult SqlSearch::search(const LibraryQuery& query) const {
    const ScanCache cache(db_);
    Filter filter;
    filter.oneOf("platform", query.platforms);
    filter.oneOf("format", query.formats);
    filter.inFolder(query.folder, query.recursive);
    filter.text(query.text);
    const std::int64_t offset = std::max(query.offset, 0);
    const std::int64_t limit = std::max(query.limit, 0);
    return filter.empty() ? everything(offset, limit) : matching(filter, offset, limit);
}

LibrarySearchResult SqlSearch::everything(std::int64_t offset, std::int64_t limit) const {
    LibrarySearchResult result;
    Statement count(db_, "SELECT COUNT(*) FROM tracks");
    count.step();
    result.total = static_cast<std::int32_t>(count.integer(0));
    Statement page(db_, "SELECT " + trackColumns("") +
                            " FROM tracks ORDER BY folder COLLATE NOCASE, name COLLATE NOCASE, ref LIMIT ? OFFSET ?");
    page.bindInt(1, limit);
    page.bindInt(2, offset);
    while (page.step()) {
        result.tracks.push_back(readTrack(page, 0));
    }
    return result;
}

LibrarySearchResult SqlSearch::matching(const Filter& filter, std::int64_t offset, std::int64_t limit) const {
    struct Candidate {
        std::string folder;
        std::string name;
        std::string ref;
        std::int64_t row = 0;
    };
    const auto before = [](const Candidate& a, const Candidate& b) {
        if (const int folders = nocaseCompare(a.folder, b.folder); folders != 0) {
            return folders < 0;
        }
        if (const int names = nocaseCompare(a.name, b.name); names != 0) {
            return names < 0;
        }
        return a.ref < b.ref;
    };
    // The first offset + limit matches in page order, as a heap whose top is the last of them.
    const auto kept = static_cast<std::size_t>(offset + limit);
    std::vector<Candidate> first;
    LibrarySearchResult result;
    Statement select(db_, "SELECT folder, name, ref, rowid" + filter.from());
    filter.bind(select);
    while (select.step()) {
        ++result.total;
        if (kept == 0) {
            continue;
        }
        Candidate candidate{select.text(0), select.text(1), select.text(2), select.integer(3)};
        if (first.size() < kept) {
            first.push_back(std::move(candidate));
            std::push_heap(first.begin(), first.end(), before);
        } else if (before(candidate, first.front())) {
            std::pop_heap(first.begin(), first.end(), before);
            first.back() = std::move(candidate);
            std::push_heap(first.begin(), first.end(), before);
        }
    }
    std::sort_heap(first.begin(), first.end(), before);
    Statement row(db_, "SELECT " + trackColumns("") + " FROM tracks WHERE rowid = ?");
    for (auto at = first.begin() + std::min<std::ptrdiff_t>(offset, std::ssize(first)); at != first.end(); ++at) {
        row.bindInt(1, at->row);
        if (row.step()) {
            result.tracks.push_back(readTrack(row, 0));
        }
        row.reset();
    }
    return result;
}

std::vector<LibraryFacet> SqlSearch::countBy(const char* column, const char* order) const {
    Statement select(db_, std::string("SELECT ") + column + ", COUNT(*) FROM tracks GROUP BY " + column + " ORDER BY " +
                              order);
    std::vector<LibraryFacet> facets;
    while (select.step()) {
        facets.push_back({select.text(0), static_cast<std::int32_t>(select.integer(1))});
    }
    return facets;
}

LibraryFacetCounts SqlSearch::facets(const LibraryQuery& query) const {
    const ScanCache cache(db_);
    Filter shared;
    shared.inFolder(query.folder, query.recursive);
    shared.text(query.text);
    if (!shared.empty() || !query.platforms.empty() || !query.formats.empty()) {
        return bothLists(shared, query);
    }
    // Everything: the platform and format indexes answer each list by themselves. Formats that differ
    // only in case go by bytes, as the index has them.
    return {countBy("platform", "COUNT(*) DESC, platform"), countBy("format", "format COLLATE NOCASE, format")};
}

LibraryFacetCounts SqlSearch::bothLists(const Filter& shared, const LibraryQuery& query) const {
    const std::set<std::string, std::less<>> platforms(query.platforms.begin(), query.platforms.end());
    const std::set<std::string, std::less<>> formats(query.formats.begin(), query.formats.end());
    std::map<std::string, std::int32_t, std::less<>> platformCounts;
    std::map<std::string, std::int32_t, std::less<>> formatCounts;
    const auto add = [](auto& counts, std::string_view value) {
        auto found = counts.find(value);
        if (found == counts.end()) {
            found = counts.emplace(value, 0).first;
        }
        ++found->second;
    };
    Statement select(db_, "SELECT platform, format" + shared.from());
    shared.bind(select);
    while (select.step()) {
        const std::string_view platform = select.view(0);
        const std::string_view format = select.view(1);
        if (formats.empty() || formats.contains(format)) {
            add(platformCounts, platform);
        }
        if (platforms.empty() || platforms.contains(platform)) {
            add(formatCounts, format);
        }
    }
    LibraryFacetCounts counts;
    for (const auto& [platform, count] : platformCounts) {
        counts.platforms.push_back({platform, count});
    }
    std::sort(counts.platforms.begin(), counts.platforms.end(), countedOrder);
    for (const auto& [format, count] : formatCounts) {
        counts.formats.push_back({format, count});
    }
    std::sort(counts.formats.begin(), counts.formats.end(), caseFoldedOrder);
    return counts;
}

std::vector<LibraryFacet> SqlSearch::folders(const LibraryQuery& query) const {
    const ScanCache cache(db_);
    Filter filter;
    filter.oneOf("platform", query.platforms);
    filter.oneOf("format", query.formats);
    filter.below(query.folder);
    filter.text(query.text);
    // Counted here, not grouped by SQLite: its temporary tree costs more than reading the rows, which
    // the order index alone gives when the query has only a folder.
    Statement select(db_, "SELECT folder" + filter.from());
    filter.bind(select);
    std::unordered_map<std::string, std::int32_t> counts;
    std::string last;
    std::int32_t* count = nullptr;
    while (select.step()) {
        // The index gives each folder's rows one after another.
        if (const std::string_view folder = select.view(0); count == nullptr || folder != last) {
            last = folder;
            count = &counts[last];
        }
        ++*count;
    }
    std::vector<LibraryFacet> below;
    below.reserve(counts.size());
    for (auto& [folder, total] : counts) {
        below.push_back({folder, total});
    }
    return childFolders(query.folder, below);
}

} // namespace qz
