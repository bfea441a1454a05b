#include "library/Library.h"

#include <algorithm>
#include <map>

namespace qz {

namespace {

// A WHERE clause built only from fixed fragments; every value of the query is a parameter.
class Filter {
public:
    // Each word must occur in title, author, name or folder; words may match different columns.
    void text(std::string_view words) {
        constexpr std::string_view whiteSpace = " \t\n\v\f\r";
        std::size_t start = words.find_first_not_of(whiteSpace);
        while (start != std::string_view::npos) {
            const std::size_t end = words.find_first_of(whiteSpace, start);
            const std::string_view word = words.substr(start, end - start);
            std::string pattern = "%";
            for (char c : word) {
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

    // column is one of the fixed names "platform" and "format".
    void oneOf(std::string_view column, const std::vector<std::string>& values) {
        if (values.empty()) {
            return;
        }
        clause += " AND ";
        clause += column;
        clause += " IN (?";
        for (std::size_t i = 1; i < values.size(); ++i) {
            clause += ", ?";
        }
        clause += ")";
        parameters.insert(parameters.end(), values.begin(), values.end());
    }

    // "0" follows "/" in byte order: the range holds exactly the folders below folder.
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

    // Binds the parameters to placeholders 1..n and returns n.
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

std::vector<LibraryFacet> countBy(sqlite3* db, std::string_view column, const Filter& filter, std::string_view order) {
    std::string sql = "SELECT ";
    sql += column;
    sql += ", COUNT(*) FROM tracks" + filter.clause + " GROUP BY ";
    sql += column;
    sql += " ORDER BY ";
    sql += order;
    Statement select(db, sql);
    filter.bind(select);
    std::vector<LibraryFacet> facets;
    while (select.step()) {
        facets.push_back({select.text(0), static_cast<std::int32_t>(select.integer(1))});
    }
    return facets;
}

bool folderLess(const LibraryFacet& a, const LibraryFacet& b) {
    return std::lexicographical_compare(a.value.begin(), a.value.end(), b.value.begin(), b.value.end(),
                                        [](char x, char y) {
                                            const auto lower = [](char c) {
                                                const auto byte = static_cast<unsigned char>(c);
                                                return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
                                            };
                                            return lower(x) < lower(y);
                                        });
}

} // namespace

LibrarySearchResult Library::search(const LibraryQuery& query) const {
    Filter filter;
    filter.text(query.text);
    filter.oneOf("platform", query.platforms);
    filter.oneOf("format", query.formats);
    filter.inFolder(query.folder, query.recursive);

    std::lock_guard lock(mutex_);
    LibrarySearchResult result;
    Statement count(db_.get(), "SELECT COUNT(*) FROM tracks" + filter.clause);
    filter.bind(count);
    if (count.step()) {
        result.total = static_cast<std::int32_t>(count.integer(0));
    }
    Statement page(db_.get(), "SELECT " + trackColumns("") + " FROM tracks" + filter.clause +
                                  " ORDER BY folder COLLATE NOCASE, name COLLATE NOCASE, ref LIMIT ? OFFSET ?");
    const int bound = filter.bind(page);
    page.bindInt(bound + 1, std::max(query.limit, 0));
    page.bindInt(bound + 2, std::max(query.offset, 0));
    while (page.step()) {
        result.tracks.push_back(readTrack(page, 0));
    }
    return result;
}

LibraryFacetCounts Library::facets(const LibraryQuery& query) const {
    Filter platformFilter;
    platformFilter.text(query.text);
    platformFilter.oneOf("format", query.formats);
    platformFilter.inFolder(query.folder, query.recursive);
    Filter formatFilter;
    formatFilter.text(query.text);
    formatFilter.oneOf("platform", query.platforms);
    formatFilter.inFolder(query.folder, query.recursive);

    std::lock_guard lock(mutex_);
    LibraryFacetCounts counts;
    counts.platforms = countBy(db_.get(), "platform", platformFilter, "COUNT(*) DESC, platform");
    counts.formats = countBy(db_.get(), "format", formatFilter, "format COLLATE NOCASE");
    return counts;
}

std::vector<LibraryFacet> Library::folders(const LibraryQuery& query) const {
    Filter filter;
    filter.text(query.text);
    filter.oneOf("platform", query.platforms);
    filter.oneOf("format", query.formats);
    filter.below(query.folder);
    const std::size_t prefix = query.folder.empty() ? 0 : query.folder.size() + 1;

    std::map<std::string, std::int32_t> children;
    {
        std::lock_guard lock(mutex_);
        for (const LibraryFacet& folder : countBy(db_.get(), "folder", filter, "folder")) {
            const std::string rest = folder.value.substr(prefix);
            children[rest.substr(0, rest.find('/'))] += folder.count;
        }
    }
    std::vector<LibraryFacet> list;
    for (auto& [name, count] : children) {
        list.push_back({name, count});
    }
    std::sort(list.begin(), list.end(), folderLess);
    return list;
}

} // namespace qz
