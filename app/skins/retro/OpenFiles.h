#pragma once

class PlayerController;
class QWidget;

namespace retro {

// The menu bar's open action: the system's open dialog, then the files are added. Only imported
// playlists are worth a notice; tracks alone say nothing and the browser stays where it is.
void openFiles(QWidget* context, PlayerController& controller);

} // namespace retro
