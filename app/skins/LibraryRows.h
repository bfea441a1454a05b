#pragma once

#include "core/LibraryItem.h"
#include "player/LibraryBrowser.h"
#include "skins/KeyedListModel.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

// The tracks whose subsongs a library page shows, each with what the library said of it when it was
// expanded (none when it did not know it).
using ExpandedTracks = std::map<QString, std::optional<LibraryItem>>;

// How a skin makes each kind of row of its library page.
template <typename Row> struct LibraryRowMakers {
    std::function<Row(const LibraryFacet& folder)> folder;
    std::function<Row(const LibraryItem& item, bool expanded)> track;
    std::function<Row(const LibraryItem& item, int index, const std::optional<LibraryItem>& looked)> subsong;
    // The number of tracks not loaded yet.
    std::function<Row(int left)> more;
};

// The rows of a library page in order, keyed by identity: a folder row per subfolder ("d:" + name),
// a track row per loaded item ("t:" + ref) followed, while it is expanded, by one row per subsong
// ("s:" + ref + "#" + index), and last, while fewer items are loaded than match, the more row ("more").
template <typename Row>
std::vector<typename KeyedListModel<Row>::Keyed>
libraryRows(const LibraryBrowser& browser, const ExpandedTracks& expanded, const LibraryRowMakers<Row>& make) {
    std::vector<typename KeyedListModel<Row>::Keyed> rows;
    rows.reserve(browser.folders().size() + browser.items().size() + 1);
    for (const LibraryFacet& folder : browser.folders()) {
        rows.push_back({QStringLiteral("d:") + folder.name, make.folder(folder)});
    }
    for (const LibraryItem& item : browser.items()) {
        const auto found = expanded.find(item.ref);
        rows.push_back({QStringLiteral("t:") + item.ref, make.track(item, found != expanded.end())});
        if (found == expanded.end()) {
            continue;
        }
        for (int i = 0; i < item.subsongs; ++i) {
            rows.push_back({QStringLiteral("s:") + item.ref + QLatin1Char('#') + QString::number(i),
                            make.subsong(item, i, found->second)});
        }
    }
    const int loaded = static_cast<int>(browser.items().size());
    if (loaded < browser.total()) {
        rows.push_back({QStringLiteral("more"), make.more(browser.total() - loaded)});
    }
    return rows;
}

// A subsong's length as the expanded item knows it: none when the library did not know the item, its
// list is shorter or the length is unknown.
inline std::optional<double> subsongDuration(const std::optional<LibraryItem>& looked, int index) {
    if (!looked || index < 0 || index >= static_cast<int>(looked->durations.size())) {
        return std::nullopt;
    }
    return looked->durations[static_cast<std::size_t>(index)];
}
