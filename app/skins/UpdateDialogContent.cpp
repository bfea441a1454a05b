#include "skins/UpdateDialogContent.h"

#include "skins/UpdateText.h"
#include "update/Updates.h"

UpdateDialogContent UpdateDialogContent::of(const AppLocalizations& texts, const Updates& updates) {
    const UpdateStage stage = updates.stage();
    UpdateDialogContent content;
    content.title = updateTitle(texts, updates);
    content.message = updateMessage(texts, updates);
    content.failed = stage == UpdateStage::failed;
    content.busy =
        stage == UpdateStage::checking || stage == UpdateStage::downloading || stage == UpdateStage::installing;
    if (stage == UpdateStage::downloading) {
        content.fraction = updates.progress();
    }
    if (updates.manifest() && stage != UpdateStage::upToDate) {
        content.notes = updateNotes(texts, *updates.manifest());
    }
    content.dismiss = updateDismiss(texts, updates);
    content.action = updateAction(texts, updates);
    return content;
}
