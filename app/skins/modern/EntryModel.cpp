#include "skins/modern/EntryModel.h"

#include "skins/SkinText.h"

#include <algorithm>

namespace modern {

void EntryModel::apply(const AppLocalizations& texts, const std::vector<Track>& entries,
                       const std::vector<bool>& current) {
    // The lists apply their entries at every poll; most polls change nothing in them.
    const auto same = [](const Track& a, const Track& b) {
        return a.ref == b.ref && a.name == b.name && a.subsong == b.subsong;
    };
    if (applied_ && current == current_ && texts.localeName() == locale_ &&
        std::equal(entries.begin(), entries.end(), entries_.begin(), entries_.end(), same)) {
        return;
    }
    applied_ = true;
    entries_ = entries;
    current_ = current;
    locale_ = texts.localeName();
    std::vector<Keyed> next;
    next.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Track& track = entries[i];
        next.push_back(
            {EntryRow::key(track), EntryRow{static_cast<int>(i), track, current[i], trackLocation(texts, track)}});
    }
    setRows(std::move(next));
}

QString EntryModel::accessibleText(const EntryRow& row) const {
    return row.track.fileName();
}

} // namespace modern
