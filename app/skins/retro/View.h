#pragma once

namespace retro {

// What the browser window shows.
enum class View { queue, library, playlist };

} // namespace retro
