#include "skins/modern/EntryModel.h"

#include "skins/SkinText.h"

namespace modern {

void EntryModel::apply(const AppLocalizations& texts, const std::vector<Track>& entries,
                       const std::vector<bool>& current) {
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
