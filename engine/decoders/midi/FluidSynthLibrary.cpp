#include "decoders/midi/FluidSynthLibrary.h"

#include "LibraryNames.h"

#include <fluidsynth.h>

namespace qz::fluidsynth {

LazyLibrary& library() {
    static LazyLibrary& opened = LazyLibrary::kept("FluidSynth", {kFluidSynthSoname});
    return opened;
}

} // namespace qz::fluidsynth

// Each function hands its call on to FluidSynth's function of the same name.
extern "C" {

void delete_fluid_settings(fluid_settings_t* settings) {
    static const auto call =
        qz::fluidsynth::library().function<decltype(&::delete_fluid_settings)>("delete_fluid_settings");
    call(settings);
}

void delete_fluid_synth(fluid_synth_t* synth) {
    static const auto call = qz::fluidsynth::library().function<decltype(&::delete_fluid_synth)>("delete_fluid_synth");
    call(synth);
}

int fluid_is_soundfont(const char* filename) {
    static const auto call = qz::fluidsynth::library().function<decltype(&::fluid_is_soundfont)>("fluid_is_soundfont");
    return call(filename);
}

fluid_log_function_t fluid_set_log_function(int level, fluid_log_function_t fun, void* data) {
    static const auto call =
        qz::fluidsynth::library().function<decltype(&::fluid_set_log_function)>("fluid_set_log_function");
    return call(level, fun, data);
}

int fluid_settings_setint(fluid_settings_t* settings, const char* name, int val) {
    static const auto call =
        qz::fluidsynth::library().function<decltype(&::fluid_settings_setint)>("fluid_settings_setint");
    return call(settings, name, val);
}

int fluid_settings_setnum(fluid_settings_t* settings, const char* name, double val) {
    static const auto call =
        qz::fluidsynth::library().function<decltype(&::fluid_settings_setnum)>("fluid_settings_setnum");
    return call(settings, name, val);
}

int fluid_settings_setstr(fluid_settings_t* settings, const char* name, const char* str) {
    static const auto call =
        qz::fluidsynth::library().function<decltype(&::fluid_settings_setstr)>("fluid_settings_setstr");
    return call(settings, name, str);
}

int fluid_synth_all_sounds_off(fluid_synth_t* synth, int chan) {
    static const auto call =
        qz::fluidsynth::library().function<decltype(&::fluid_synth_all_sounds_off)>("fluid_synth_all_sounds_off");
    return call(synth, chan);
}

int fluid_synth_cc(fluid_synth_t* synth, int chan, int ctrl, int val) {
    static const auto call = qz::fluidsynth::library().function<decltype(&::fluid_synth_cc)>("fluid_synth_cc");
    return call(synth, chan, ctrl, val);
}

int fluid_synth_channel_pressure(fluid_synth_t* synth, int chan, int val) {
    static const auto call =
        qz::fluidsynth::library().function<decltype(&::fluid_synth_channel_pressure)>("fluid_synth_channel_pressure");
    return call(synth, chan, val);
}

int fluid_synth_key_pressure(fluid_synth_t* synth, int chan, int key, int val) {
    static const auto call =
        qz::fluidsynth::library().function<decltype(&::fluid_synth_key_pressure)>("fluid_synth_key_pressure");
    return call(synth, chan, key, val);
}

int fluid_synth_noteoff(fluid_synth_t* synth, int chan, int key) {
    static const auto call =
        qz::fluidsynth::library().function<decltype(&::fluid_synth_noteoff)>("fluid_synth_noteoff");
    return call(synth, chan, key);
}

int fluid_synth_noteon(fluid_synth_t* synth, int chan, int key, int vel) {
    static const auto call = qz::fluidsynth::library().function<decltype(&::fluid_synth_noteon)>("fluid_synth_noteon");
    return call(synth, chan, key, vel);
}

int fluid_synth_pitch_bend(fluid_synth_t* synth, int chan, int val) {
    static const auto call =
        qz::fluidsynth::library().function<decltype(&::fluid_synth_pitch_bend)>("fluid_synth_pitch_bend");
    return call(synth, chan, val);
}

int fluid_synth_program_change(fluid_synth_t* synth, int chan, int program) {
    static const auto call =
        qz::fluidsynth::library().function<decltype(&::fluid_synth_program_change)>("fluid_synth_program_change");
    return call(synth, chan, program);
}

int fluid_synth_sfload(fluid_synth_t* synth, const char* filename, int reset_presets) {
    static const auto call = qz::fluidsynth::library().function<decltype(&::fluid_synth_sfload)>("fluid_synth_sfload");
    return call(synth, filename, reset_presets);
}

int fluid_synth_sysex(fluid_synth_t* synth, const char* data, int len, char* response, int* response_len, int* handled,
                      int dryrun) {
    static const auto call = qz::fluidsynth::library().function<decltype(&::fluid_synth_sysex)>("fluid_synth_sysex");
    return call(synth, data, len, response, response_len, handled, dryrun);
}

int fluid_synth_system_reset(fluid_synth_t* synth) {
    static const auto call =
        qz::fluidsynth::library().function<decltype(&::fluid_synth_system_reset)>("fluid_synth_system_reset");
    return call(synth);
}

int fluid_synth_write_float(fluid_synth_t* synth, int len, void* lout, int loff, int lincr, void* rout, int roff,
                            int rincr) {
    static const auto call =
        qz::fluidsynth::library().function<decltype(&::fluid_synth_write_float)>("fluid_synth_write_float");
    return call(synth, len, lout, loff, lincr, rout, roff, rincr);
}

fluid_settings_t* new_fluid_settings(void) {
    static const auto call = qz::fluidsynth::library().function<decltype(&::new_fluid_settings)>("new_fluid_settings");
    return call();
}

fluid_synth_t* new_fluid_synth(fluid_settings_t* settings) {
    static const auto call = qz::fluidsynth::library().function<decltype(&::new_fluid_synth)>("new_fluid_synth");
    return call(settings);
}

} // extern "C"
