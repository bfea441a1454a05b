#include "library/FacetOrder.h"

#include <algorithm>
#include <map>

namespace qz {

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

int nocaseCompare(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(lowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool caseFoldedOrder(const LibraryFacet& a, const LibraryFacet& b) {
    const int folded = nocaseCompare(a.value, b.value);
    return folded != 0 ? folded < 0 : a.value < b.value;
}

bool countedOrder(const LibraryFacet& a, const LibraryFacet& b) {
    return a.count != b.count ? a.count > b.count : a.value < b.value;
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
