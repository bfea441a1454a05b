#pragma once

#include "library/Database.h"
#include "library/LibraryQuery.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Search, facets and folders answered by SQL on the tracks table, condition by condition: the
// reference the library's index is checked against.
namespace qz::test {

class SqlFilter {
public:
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
            clause += " AND (title LIKE ? ESCAPE '\\' OR author LIKE ? ESCAPE '\\' OR name LIKE ? ESCAPE '\\'"
                      " OR folder LIKE ? ESCAPE '\\')";
            parameters.insert(parameters.end(), 4, pattern);
            start = words.find_first_not_of(whiteSpace, end);
        }
    }

    void oneOf(std::string_view column, const std::vector<std::string>& values) {
        if (values.empty()) {
            return;
        }
        clause += " AND " + std::string(column) + " IN (?";
        for (std::size_t i = 1; i < values.size(); ++i) {
            clause += ", ?";
        }
        clause += ")";
        parameters.insert(parameters.end(), values.begin(), values.end());
    }

    void inFolder(const std::string& folder, bool recursive) {
        if (!recursive) {
            clause += " AND folder = ?";
            parameters.push_back(folder);
        } else if (!folder.empty()) {
            clause += " AND (folder = ? OR (folder >= ? AND folder < ?))";
            parameters.insert(parameters.end(), {folder, folder + "/", folder + "0"});
        }
    }

    void below(const std::string& folder) {
        if (folder.empty()) {
            clause += " AND folder <> ''";
        } else {
            clause += " AND folder >= ? AND folder < ?";
            parameters.insert(parameters.end(), {folder + "/", folder + "0"});
        }
    }

    int bind(Statement& statement) const {
        int index = 0;
        for (const std::string& value : parameters) {
            statement.bindText(++index, value);
        }
        return index;
    }

    std::string clause = " WHERE 1";
    std::vector<std::string> parameters;
};

inline std::vector<LibraryFacet> sqlCountBy(sqlite3* db, const std::string& column, const SqlFilter& filter,
                                            const std::string& order) {
    Statement select(db, "SELECT " + column + ", COUNT(*) FROM tracks" + filter.clause + " GROUP BY " + column +
                             " ORDER BY " + order);
    filter.bind(select);
    std::vector<LibraryFacet> facets;
    while (select.step()) {
        facets.push_back({select.text(0), static_cast<std::int32_t>(select.integer(1))});
    }
    return facets;
}

inline LibrarySearchResult sqlSearch(sqlite3* db, const LibraryQuery& query) {
    SqlFilter filter;
    filter.text(query.text);
    filter.oneOf("platform", query.platforms);
    filter.oneOf("format", query.formats);
    filter.inFolder(query.folder, query.recursive);
    LibrarySearchResult result;
    Statement count(db, "SELECT COUNT(*) FROM tracks" + filter.clause);
    filter.bind(count);
    count.step();
    result.total = static_cast<std::int32_t>(count.integer(0));
    Statement page(db, "SELECT " + trackColumns("") + " FROM tracks" + filter.clause +
                           " ORDER BY folder COLLATE NOCASE, name COLLATE NOCASE, ref LIMIT ? OFFSET ?");
    const int bound = filter.bind(page);
    page.bindInt(bound + 1, std::max(query.limit, 0));
    page.bindInt(bound + 2, std::max(query.offset, 0));
    while (page.step()) {
        result.tracks.push_back(readTrack(page, 0));
    }
    return result;
}

inline LibraryFacetCounts sqlFacets(sqlite3* db, const LibraryQuery& query) {
    SqlFilter platformFilter;
    platformFilter.text(query.text);
    platformFilter.oneOf("format", query.formats);
    platformFilter.inFolder(query.folder, query.recursive);
    SqlFilter formatFilter;
    formatFilter.text(query.text);
    formatFilter.oneOf("platform", query.platforms);
    formatFilter.inFolder(query.folder, query.recursive);
    return {sqlCountBy(db, "platform", platformFilter, "COUNT(*) DESC, platform"),
            sqlCountBy(db, "format", formatFilter, "format COLLATE NOCASE")};
}

inline std::vector<LibraryFacet> sqlFolders(sqlite3* db, const LibraryQuery& query) {
    SqlFilter filter;
    filter.text(query.text);
    filter.oneOf("platform", query.platforms);
    filter.oneOf("format", query.formats);
    filter.below(query.folder);
    const std::size_t prefix = query.folder.empty() ? 0 : query.folder.size() + 1;
    std::map<std::string, std::int32_t> children;
    for (const LibraryFacet& folder : sqlCountBy(db, "folder", filter, "folder")) {
        const std::string rest = folder.value.substr(prefix);
        children[rest.substr(0, rest.find('/'))] += folder.count;
    }
    std::vector<LibraryFacet> list;
    for (const auto& [name, count] : children) {
        list.push_back({name, count});
    }
    // Folded order; names equal but for case have no order of their own, so they go by bytes here.
    std::sort(list.begin(), list.end(), [](const LibraryFacet& a, const LibraryFacet& b) {
        const auto folded = [](std::string text) {
            for (char& c : text) {
                c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            }
            return text;
        };
        const std::string x = folded(a.value);
        const std::string y = folded(b.value);
        return x != y ? x < y : a.value < b.value;
    });
    return list;
}

} // namespace qz::test
