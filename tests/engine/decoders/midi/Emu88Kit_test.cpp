#include "decoders/midi/Emu88Kit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Context = std::unique_ptr<emu88_context, decltype(&emu88_free_context)>;

TEST(Emu88Kit, OnlyTheTableIdsHaveNames) {
    for (const int32_t id : {14, 19, 20, 24, -1, 1000}) {
        EXPECT_EQ(emu88_get_device_name(id), nullptr) << id;
    }
    EXPECT_STREQ(emu88_get_device_name(7), "CM-300 / SCC-1");
    EXPECT_STREQ(emu88_get_device_name(23), "CM-32LN (experimental)");
}

// Without an emulation a module never starts, so the backend's start fails the way it does when
// the ROM images are missing.
TEST(Emu88Kit, NoModuleStarts) {
    emu88_add_rom_path("/roms");
    for (int32_t id = 0; id <= 23; ++id) {
        EXPECT_EQ(emu88_is_device_available(id), 0) << id;
        Context context(emu88_create_context(), emu88_free_context);
        ASSERT_NE(context, nullptr);
        emu88_select_device(context.get(), id);
        emu88_set_stereo_output_samplerate(context.get(), 48000.0);
        EXPECT_NE(emu88_open_synth(context.get()), 0) << id;
        EXPECT_EQ(emu88_get_midi_port_count(context.get()), 0) << id;
    }
}

TEST(Emu88Kit, RenderingAnUnstartedContextGivesSilence) {
    Context context(emu88_create_context(), emu88_free_context);
    std::vector<float> out(2 * 64, 1.0f);
    emu88_render_float(context.get(), out.data(), 32);
    EXPECT_EQ(std::count(out.begin(), out.begin() + 64, 0.0f), 64);
    EXPECT_EQ(out[64], 1.0f); // nothing beyond the frames asked for
}

} // namespace
