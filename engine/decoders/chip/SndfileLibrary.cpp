#include "decoders/chip/SndfileLibrary.h"

#include "LibraryNames.h"

#include <sndfile.h>

namespace qz::sndfile {

LazyLibrary& library() {
    static LazyLibrary& opened = LazyLibrary::kept("libsndfile", {kSndfileSoname});
    return opened;
}

} // namespace qz::sndfile

// Each function hands its call on to libsndfile's function of the same name.
extern "C" {

SNDFILE* sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user) {
    static const auto call = qz::sndfile::library().function<decltype(&::sf_open_virtual)>("sf_open_virtual");
    return call(io, mode, info, user);
}

int sf_command(SNDFILE* file, int command, void* data, int size) {
    static const auto call = qz::sndfile::library().function<decltype(&::sf_command)>("sf_command");
    return call(file, command, data, size);
}

sf_count_t sf_seek(SNDFILE* file, sf_count_t frames, int whence) {
    static const auto call = qz::sndfile::library().function<decltype(&::sf_seek)>("sf_seek");
    return call(file, frames, whence);
}

sf_count_t sf_readf_float(SNDFILE* file, float* out, sf_count_t frames) {
    static const auto call = qz::sndfile::library().function<decltype(&::sf_readf_float)>("sf_readf_float");
    return call(file, out, frames);
}

int sf_close(SNDFILE* file) {
    static const auto call = qz::sndfile::library().function<decltype(&::sf_close)>("sf_close");
    return call(file);
}

} // extern "C"
