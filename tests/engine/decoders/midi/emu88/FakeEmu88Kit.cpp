#include "FakeEmu88Kit.h"

#include "decoders/midi/Emu88Kit.h"

#include <algorithm>
#include <cstdio>
#include <memory>

struct emu88_context {
    int number = 0;
    int32_t device = -1;
    bool open = false;
};

namespace qz::test {

FakeEmu88Kit& fakeEmu88Kit() {
    static FakeEmu88Kit kit;
    return kit;
}

} // namespace qz::test

using qz::test::fakeEmu88Kit;

namespace {

void note(const emu88_context* context, const std::string& what) {
    fakeEmu88Kit().calls.push_back("c" + std::to_string(context->number) + " " + what);
}

} // namespace

extern "C" {

emu88_context* emu88_create_context(void) {
    if (fakeEmu88Kit().noContexts) {
        return nullptr;
    }
    auto context = std::make_unique<emu88_context>();
    context->number = ++fakeEmu88Kit().contexts;
    note(context.get(), "create");
    return context.release();
}
void emu88_free_context(emu88_context* context) {
    std::unique_ptr<emu88_context> owned(context);
    note(context, "free");
}
void emu88_select_device(emu88_context* context, int32_t device) {
    context->device = device;
    note(context, "select " + std::to_string(device));
}
void emu88_set_stereo_output_samplerate(emu88_context* context, double rate) {
    note(context, "rate " + std::to_string(static_cast<int>(rate)));
}
int32_t emu88_open_synth(emu88_context* context) {
    context->open = emu88_is_device_available(context->device) && !fakeEmu88Kit().failingOpen.count(context->device);
    note(context, context->open ? "open" : "open failed");
    return context->open ? 0 : 1;
}
void emu88_play_silence(emu88_context* context) {
    note(context, "silence");
}
void emu88_play_device_reset(emu88_context* context) {
    note(context, "reset");
}
void emu88_play_msg_on_port(emu88_context* context, int32_t port, uint32_t message) {
    char text[32];
    std::snprintf(text, sizeof text, "p%d %02X %02X %02X", port, message & 0xFF, (message >> 8) & 0xFF,
                  (message >> 16) & 0xFF);
    note(context, text);
}
void emu88_play_sysex_on_port(emu88_context* context, int32_t port, const uint8_t*, size_t length) {
    note(context, "p" + std::to_string(port) + " sysex " + std::to_string(length));
}
void emu88_render_float(emu88_context* context, float* out, size_t frames) {
    std::fill(out, out + 2 * frames, 0.25f);
    auto& calls = fakeEmu88Kit().calls;
    const std::string prefix = "c" + std::to_string(context->number) + " render ";
    if (!calls.empty() && calls.back().rfind(prefix, 0) == 0) {
        calls.back() = prefix + std::to_string(std::stoull(calls.back().substr(prefix.size())) + frames);
    } else {
        calls.push_back(prefix + std::to_string(frames));
    }
}
int32_t emu88_get_midi_port_count(emu88_context* context) {
    return context->open ? fakeEmu88Kit().ports : 0;
}

const char* emu88_get_device_name(int32_t device) {
    const auto found = fakeEmu88Kit().names.find(device);
    return found == fakeEmu88Kit().names.end() ? nullptr : found->second.c_str();
}

int32_t emu88_is_device_available(int32_t device) {
    const auto& available = fakeEmu88Kit().available;
    return std::find(available.begin(), available.end(), device) != available.end() ? 1 : 0;
}

int32_t emu88_emulates(void) {
    return fakeEmu88Kit().emulates ? 1 : 0;
}

void emu88_add_rom_path(const char* path) {
    fakeEmu88Kit().romPaths.emplace_back(path);
}
}
