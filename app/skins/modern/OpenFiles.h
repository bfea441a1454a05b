#pragma once

class PlayerController;
class QWidget;

namespace modern {

// Asks for files to open and adds them; playlists among them are confirmed in the message bar, as
// long as the asking view is still shown when the answer comes.
void openFiles(QWidget* context, PlayerController& controller);

} // namespace modern
