#pragma once

#include <cstddef>
#include <cstdint>

// The C interface of the Roland sound-module kit. This build carries the kit's module table and
// nothing that emulates a module: every module reports its ROM images missing and no synth opens.
// The "88emu" backend serialises every call that touches shared kit state (ROM folders, device
// names and availability, creating and opening contexts) under its own lock; a context is used by
// one thread at a time. Tests of the backend link a fake of their own in place of this layer.
extern "C" {

typedef struct emu88_context emu88_context;

// A new context with no device selected, or null.
emu88_context* emu88_create_context(void);
void emu88_free_context(emu88_context* context);
void emu88_select_device(emu88_context* context, int32_t device);
void emu88_set_stereo_output_samplerate(emu88_context* context, double rate);
// 0 once the selected module runs; non-zero when it cannot start (its ROM images are missing).
int32_t emu88_open_synth(emu88_context* context);
void emu88_play_silence(emu88_context* context);
void emu88_play_device_reset(emu88_context* context);
// A packed short message: status in bits 0-7, data 1 in bits 8-14, data 2 in bits 16-22.
void emu88_play_msg_on_port(emu88_context* context, int32_t port, uint32_t message);
// A framed system-exclusive message, F0 to F7 included.
void emu88_play_sysex_on_port(emu88_context* context, int32_t port, const uint8_t* bytes, size_t length);
// Interleaved stereo float frames at the output rate.
void emu88_render_float(emu88_context* context, float* out, size_t frames);
// MIDI ports of the open module; 0 while no module runs.
int32_t emu88_get_midi_port_count(emu88_context* context);
// The module's display name, or null for an id outside the kit's list.
const char* emu88_get_device_name(int32_t device);
// Non-zero when the module's ROM images were found in the ROM folders.
int32_t emu88_is_device_available(int32_t device);
// Non-zero when the kit emulates modules at all; without that none ever runs, whatever ROMs are found.
int32_t emu88_emulates(void);
void emu88_add_rom_path(const char* path);
}
