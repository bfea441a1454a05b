#include "library/FacetOrder.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace qz {

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool nocaseLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(lowerAscii(x)) < static_cast<unsigned char>(lowerAscii(y));
    });
}

} // namespace

bool caseFoldedOrder(const LibraryFacet& a, const LibraryFacet& b) {
    if (nocaseLess(a.value, b.value)) {
        return true;
    }
    return !nocaseLess(b.value, a.value) && a.value < b.value;
}

std::vector<LibraryFacet> childFolders(const std::string& parent, const std::vector<LibraryFacet>& below) {
    const std::size_t prefix = parent.empty() ? 0 : parent.size() + 1;
    std::map<std::string, std::int32_t, std::less<>> children;
    for (const LibraryFacet& folder : below) {
        const std::string_view rest = std::string_view(folder.value).substr(prefix);
        children[std::string(rest.substr(0, rest.find('/')))] += folder.count;
    }
    std::vector<LibraryFacet> list;
    for (auto& [name, count] : children) {
        list.push_back({name, count});
    }
    std::sort(list.begin(), list.end(), caseFoldedOrder);
    return list;
}

} // namespace qz
