#pragma once

#include "skins/KeyedListModel.h"
#include "skins/modern/EntryRow.h"

#include <optional>
#include <vector>

class AppLocalizations;

namespace modern {

// The rows of an entry list, applied by difference.
class EntryModel : public KeyedListModel<EntryRow> {
public:
    // current: whether the entry at an index is the current one.
    template <typename IsCurrent>
    void setEntries(const AppLocalizations& texts, const std::vector<Track>& entries, IsCurrent isCurrent);

protected:
    QString accessibleText(const EntryRow& row) const override;

private:
    void apply(const AppLocalizations& texts, const std::vector<Track>& entries, const std::vector<bool>& current);

    // What the rows were last made from.
    std::vector<Track> entries_;
    std::vector<bool> current_;
    QString locale_;
    bool applied_ = false;
};

template <typename IsCurrent>
void EntryModel::setEntries(const AppLocalizations& texts, const std::vector<Track>& entries, IsCurrent isCurrent) {
    std::vector<bool> current(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        current[i] = isCurrent(static_cast<int>(i));
    }
    apply(texts, entries, current);
}

} // namespace modern
