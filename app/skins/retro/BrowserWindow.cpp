#include "BrowserWindow.h"

#include "player/PlayerController.h"
#include "skins/SkinText.h"

namespace retro {

BrowserWindow::BrowserWindow(PlayerController& controller, QWidget* parent)
    : Window(new QWidget, true, parent), controller_(controller) {}

void BrowserWindow::sync(const AppLocalizations& texts, View view, const std::optional<PlaylistInfo>& playlist) {
    const QString dash = QStringLiteral(" — ");
    switch (view) {
    case View::queue:
        setTitle(texts.queue());
        break;
    case View::library: {
        const QString& root = controller_.browser().root();
        setTitle(root.isEmpty() ? texts.library() : texts.library() + dash + baseName(root));
        break;
    }
    case View::playlist:
        setTitle(texts.playlist() + dash + (playlist ? playlist->name : QString()));
        break;
    }
}

} // namespace retro
