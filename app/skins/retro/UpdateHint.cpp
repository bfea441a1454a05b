#include "UpdateHint.h"

#include "update/Updates.h"

#include <cmath>

namespace retro {

std::optional<QString> updateHint(const AppLocalizations& texts, const Updates* updates) {
    if (updates == nullptr || !updates->manifest()) {
        return std::nullopt;
    }
    if (updates->stage() == UpdateStage::downloading) {
        return texts.updateDownloading(static_cast<qint64>(std::floor(100 * updates->progress())));
    }
    return texts.updateMascotHint(texts.updateMenuAvailable(), updates->manifest()->version);
}

} // namespace retro
