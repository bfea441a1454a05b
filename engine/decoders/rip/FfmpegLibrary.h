#pragma once

namespace qz::ffmpeg {

// FFmpeg is opened the first time a backend needs it, not with the engine: the engine defines the
// FFmpeg functions it calls itself, and each finds FFmpeg's own at its first call. The opening also
// silences FFmpeg's log for the whole process. Any thread.

// Opens FFmpeg at the first call; whether it is open.
bool loadLibrary();
// Throws DecoderError saying why FFmpeg cannot be opened; returns when it is open.
void requireLibrary();

} // namespace qz::ffmpeg
