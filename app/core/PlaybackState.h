#pragma once

// The index of each value is the engine's state number.
enum class PlaybackState { idle, playing, paused, ended };
