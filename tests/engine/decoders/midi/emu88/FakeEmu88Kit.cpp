#include "FakeEmu88Kit.h"

#include "decoders/midi/Emu88Kit.h"

#include <algorithm>
#include <memory>

struct emu88_context {
    int32_t device = -1;
};

namespace qz::test {

FakeEmu88Kit& fakeEmu88Kit() {
    static FakeEmu88Kit kit;
    return kit;
}

} // namespace qz::test

using qz::test::fakeEmu88Kit;

extern "C" {

emu88_context* emu88_create_context(void) {
    return std::make_unique<emu88_context>().release();
}
void emu88_free_context(emu88_context* context) {
    std::unique_ptr<emu88_context> owned(context);
}
void emu88_select_device(emu88_context* context, int32_t device) {
    context->device = device;
}
void emu88_set_stereo_output_samplerate(emu88_context*, double) {}
int32_t emu88_open_synth(emu88_context* context) {
    return emu88_is_device_available(context->device) ? 0 : 1;
}
void emu88_play_silence(emu88_context*) {}
void emu88_play_device_reset(emu88_context*) {}
void emu88_play_msg_on_port(emu88_context*, int32_t, uint32_t) {}
void emu88_play_sysex_on_port(emu88_context*, int32_t, const uint8_t*, size_t) {}
void emu88_render_float(emu88_context*, float* out, size_t frames) {
    std::fill(out, out + 2 * frames, 0.0f);
}
int32_t emu88_get_midi_port_count(emu88_context*) {
    return 1;
}

const char* emu88_get_device_name(int32_t device) {
    const auto found = fakeEmu88Kit().names.find(device);
    return found == fakeEmu88Kit().names.end() ? nullptr : found->second.c_str();
}

int32_t emu88_is_device_available(int32_t device) {
    const auto& available = fakeEmu88Kit().available;
    return std::find(available.begin(), available.end(), device) != available.end() ? 1 : 0;
}

void emu88_add_rom_path(const char* path) {
    fakeEmu88Kit().romPaths.emplace_back(path);
}
}
