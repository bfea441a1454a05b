#include "decoders/midi/Emu88Kit.h"

#include <algorithm>
#include <memory>

struct emu88_context {
    int32_t device = -1;
};

namespace {

struct Module {
    int32_t id;
    const char* name;
};

constexpr Module kModules[] = {
    {0, "SC-88"},
    {1, "SC-88VL"},
    {2, "SC-88Pro"},
    {3, "SC-8850"},
    {4, "SC-55mkII"},
    {5, "SC-55"},
    {6, "SC-55st"},
    {7, "CM-300 / SCC-1"},
    {8, "SCB-55"},
    {9, "RLP-3237"},
    {10, "SC-155"},
    {11, "SC-155mkII"},
    {12, "XPGS / G-800"},
    {13, "SC-8820 (experimental)"},
    {15, "VE-GS Pro"},
    {16, "SCC-1A"},
    {17, "CM-64 (experimental)"},
    {18, "CM-32L (experimental)"},
    {21, "MT-32 1.x (experimental)"},
    {22, "MT-32 2.x (experimental)"},
    {23, "CM-32LN (experimental)"},
};

const Module* findModule(int32_t id) {
    const auto* found =
        std::find_if(std::begin(kModules), std::end(kModules), [id](const Module& m) { return m.id == id; });
    return found == std::end(kModules) ? nullptr : found;
}

} // namespace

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
    return 0;
} // no module ever runs

const char* emu88_get_device_name(int32_t device) {
    const Module* module = findModule(device);
    return module == nullptr ? nullptr : module->name;
}

// No module can run without an emulation, whatever ROM images the folders hold.
int32_t emu88_is_device_available(int32_t) {
    return 0;
}

int32_t emu88_emulates(void) {
    return 0;
}

// Nothing would ever read the folders: without an emulation no ROM image is looked for.
void emu88_add_rom_path(const char*) {}
}
