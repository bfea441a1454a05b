#include "library/SqlSearch.h"

#include "library/FacetOrder.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace qz {

namespace {

// The conditions of a query as SQL text with placeholders, and the values bound to them in order.
class Filter {
public:
    // Each word must occur in title, author, file name or folder; LIKE folds ASCII letters only.
    void text(std::string_view words) {
        constexpr std::string_view whiteSpace = " \t\n\v\f\r";
        std::size_t start = words.find_first_not_of(whiteSpace);
        while (start != std::string_view::npos) {
            const std::size_t end = words.find_first_of(whiteSpace, start);
            std::string pattern = "%";
            for (char c : words.substr(start, end - start)) {
                if (c == '%' || c == '_' || c == '\\') {
                    pattern += '\\';
                }
                pattern += c;
            }
            pattern += '%';
            clause_ += " AND (title LIKE ? ESCAPE '\\' OR author LIKE ? ESCAPE '\\' OR name LIKE ? ESCAPE '\\'"
                       " OR folder LIKE ? ESCAPE '\\')";
            parameters_.insert(parameters_.end(), 4, pattern);
            start = words.find_first_not_of(whiteSpace, end);
        }
    }

    // column is one of the fixed names, never a caller's text.
    void oneOf(std::string_view column, const std::vector<std::string>& values) {
        if (values.empty()) {
            return;
        }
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

    const std::string& clause() const { return clause_; }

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
};

// column and order are fixed texts of this file.
std::vector<LibraryFacet> countBy(sqlite3* db, const char* column, const Filter& filter, const char* order) {
    Statement select(db, std::string("SELECT ") + column + ", COUNT(*) FROM tracks" + filter.clause() + " GROUP BY " +
                             column + " ORDER BY " + order);
    filter.bind(select);
    std::vector<LibraryFacet> facets;
    while (select.step()) {
        facets.push_back({select.text(0), static_cast<std::int32_t>(select.integer(1))});
    }
    return facets;
}

} // namespace

LibrarySearchResult SqlSearch::search(const LibraryQuery& query) const {
    Filter filter;
    filter.text(query.text);
    filter.oneOf("platform", query.platforms);
    filter.oneOf("format", query.formats);
    filter.inFolder(query.folder, query.recursive);
    LibrarySearchResult result;
    Statement count(db_, "SELECT COUNT(*) FROM tracks" + filter.clause());
    filter.bind(count);
    count.step();
    result.total = static_cast<std::int32_t>(count.integer(0));

    const std::int64_t offset = std::max(query.offset, 0);
    const std::int64_t limit = std::max(query.limit, 0);
    if (limit == 0 || offset >= result.total) {
        return result;
    }
    // Walking the order index reads the rows at random; when few of them match, the walk would read
    // most of the table that way before the page fills, so the table is read in its own order and the
    // matches sorted instead.
    const bool sparse = result.total < 8 * (offset + limit);
    Statement page(db_, "SELECT " + trackColumns("") + " FROM tracks" + (sparse ? " NOT INDEXED" : "") +
                            filter.clause() +
                            " ORDER BY folder COLLATE NOCASE, name COLLATE NOCASE, ref LIMIT ? OFFSET ?");
    const int bound = filter.bind(page);
    page.bindInt(bound + 1, limit);
    page.bindInt(bound + 2, offset);
    while (page.step()) {
        result.tracks.push_back(readTrack(page, 0));
    }
    return result;
}

LibraryFacetCounts SqlSearch::facets(const LibraryQuery& query) const {
    Filter platformFilter;
    platformFilter.text(query.text);
    platformFilter.oneOf("format", query.formats);
    platformFilter.inFolder(query.folder, query.recursive);
    Filter formatFilter;
    formatFilter.text(query.text);
    formatFilter.oneOf("platform", query.platforms);
    formatFilter.inFolder(query.folder, query.recursive);
    // Formats that differ only in case go by bytes, as the index has them.
    return {countBy(db_, "platform", platformFilter, "COUNT(*) DESC, platform"),
            countBy(db_, "format", formatFilter, "format COLLATE NOCASE, format")};
}

std::vector<LibraryFacet> SqlSearch::folders(const LibraryQuery& query) const {
    Filter filter;
    filter.text(query.text);
    filter.oneOf("platform", query.platforms);
    filter.oneOf("format", query.formats);
    filter.below(query.folder);
    return childFolders(query.folder, countBy(db_, "folder", filter, "folder"));
}

} // namespace qz
