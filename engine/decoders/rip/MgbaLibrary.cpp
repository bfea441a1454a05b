#include "decoders/rip/MgbaLibrary.h"

#include "LibraryNames.h"

// The core structure's layout depends on the build flags: they come before any other mGBA header.
#include <mgba/flags.h>

#include <mgba-util/vfs.h>
#include <mgba/core/blip_buf.h>
#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba/gba/core.h>
#include <mgba/internal/gba/gba.h>

namespace qz::mgba {

LazyLibrary& library() {
    static LazyLibrary& opened = LazyLibrary::kept("mGBA", {kMgbaSoname});
    return opened;
}

} // namespace qz::mgba

// Each function hands its call on to mGBA's function of the same name.
extern "C" {

struct mCore* GBACoreCreate(void) {
    static const auto call = qz::mgba::library().function<decltype(&::GBACoreCreate)>("GBACoreCreate");
    return call();
}

bool GBALoadMB(struct GBA* gba, struct VFile* vf) {
    static const auto call = qz::mgba::library().function<decltype(&::GBALoadMB)>("GBALoadMB");
    return call(gba, vf);
}

struct VFile* VFileFromConstMemory(const void* mem, size_t size) {
    static const auto call = qz::mgba::library().function<decltype(&::VFileFromConstMemory)>("VFileFromConstMemory");
    return call(mem, size);
}

int blip_read_samples(blip_t* blip, short out[], int count, int stereo) {
    static const auto call = qz::mgba::library().function<decltype(&::blip_read_samples)>("blip_read_samples");
    return call(blip, out, count, stereo);
}

int blip_samples_avail(const blip_t* blip) {
    static const auto call = qz::mgba::library().function<decltype(&::blip_samples_avail)>("blip_samples_avail");
    return call(blip);
}

void blip_set_rates(blip_t* blip, double clock_rate, double sample_rate) {
    static const auto call = qz::mgba::library().function<decltype(&::blip_set_rates)>("blip_set_rates");
    call(blip, clock_rate, sample_rate);
}

void mCoreConfigDeinit(struct mCoreConfig* config) {
    static const auto call = qz::mgba::library().function<decltype(&::mCoreConfigDeinit)>("mCoreConfigDeinit");
    call(config);
}

void mCoreConfigLoadDefaults(struct mCoreConfig* config, const struct mCoreOptions* opts) {
    static const auto call =
        qz::mgba::library().function<decltype(&::mCoreConfigLoadDefaults)>("mCoreConfigLoadDefaults");
    call(config, opts);
}

void mCoreInitConfig(struct mCore* core, const char* port) {
    static const auto call = qz::mgba::library().function<decltype(&::mCoreInitConfig)>("mCoreInitConfig");
    call(core, port);
}

void mCoreLoadForeignConfig(struct mCore* core, const struct mCoreConfig* config) {
    static const auto call =
        qz::mgba::library().function<decltype(&::mCoreLoadForeignConfig)>("mCoreLoadForeignConfig");
    call(core, config);
}

void mLogSetDefaultLogger(struct mLogger* logger) {
    static const auto call = qz::mgba::library().function<decltype(&::mLogSetDefaultLogger)>("mLogSetDefaultLogger");
    call(logger);
}

} // extern "C"
