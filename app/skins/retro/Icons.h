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

} // namespace retro::icons
