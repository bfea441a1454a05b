#include "UpdateHint.h"

#include "skins/UpdateText.h"
#include "update/Updates.h"

namespace retro {

std::optional<QString> updateHint(const AppLocalizations& texts, const Updates* updates) {
    if (updates == nullptr || !updates->manifest()) {
        return std::nullopt;
    }
    if (updates->stage() == UpdateStage::downloading) {
        return updateMessage(texts, *updates);
    }
    return texts.updateMascotHint(texts.updateMenuAvailable(), updates->manifest()->version);
}

} // namespace retro
