#pragma once

#include "PixelIconShape.h"

// The retro skin's icons.
namespace retro::icons {

extern const PixelIconShape previousTrack;
extern const PixelIconShape nextTrack;
extern const PixelIconShape play;
extern const PixelIconShape pause;
extern const PixelIconShape nextSubsong;
extern const PixelIconShape previousSubsong;
extern const PixelIconShape addToPlaylist;
extern const PixelIconShape bubbleTail;
extern const PixelIconShape note;
extern const PixelIconShape folder;
extern const PixelIconShape check;
extern const PixelIconShape menuDown;
extern const PixelIconShape more;
// The library's: up is the parent folder, right a crumb separator or a collapsed track (menuDown an
// expanded one), cross clears the search, plus adds to the queue (addToPlaylist to a playlist).
extern const PixelIconShape up;
extern const PixelIconShape home;
extern const PixelIconShape right;
extern const PixelIconShape cross;
extern const PixelIconShape plus;
extern const PixelIconShape archive;

} // namespace retro::icons
