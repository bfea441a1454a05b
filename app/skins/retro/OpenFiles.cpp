#include "OpenFiles.h"

#include "Notices.h"

#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/SkinText.h"

#include <QPointer>
#include <QWidget>

namespace retro {

void openFiles(QWidget* context, PlayerController& controller) {
    controller.openFiles([view = QPointer<QWidget>(context)](const AddedFiles& result) {
        if (result.imports.empty() || !view) {
            return;
        }
        say(view, addedFilesMessage(l10n(view), result.added, result.found, result.imports));
    });
}

} // namespace retro
