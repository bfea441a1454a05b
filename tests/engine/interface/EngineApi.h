/*
 * Binds the library's C functions at run time and gives the interface tests a fixture around one
 * engine handle. The first call of api() loads the library and fills a table of function pointers
 * that later calls share. InterfaceTest creates an engine through that table before each test and
 * destroys it afterwards, while its helpers place files in a work folder, read the engine's state
 * and poll for changes made in the background.
 */
#pragma once

// libquaverlark.so driven the way the application does: loaded with dlopen, every function bound by
// name, only the C interface used. Folders that use it build the library first (extra.cmake).

#include "core/quaverlark.h"

#include "support/Fixtures.h"
#include "support/PrivateTmp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qz::test {

// Members are initialised in declaration order, so `library` must stay above the bound pointers:
// each of them calls bind(), which reads it. The header's declarations serve only to give the
// pointer types.
struct Api {
#define QZ_API(name) decltype(&::name) name = bind<decltype(&::name)>(#name);
    void* library = dlopen(QZ_BIN_DIR "/libquaverlark.so", RTLD_NOW | RTLD_LOCAL);
    template <typename Function> Function bind(const char* name) {
        // A failed dlopen surfaces here, at the first binding, while dlerror() still holds its
        // reason.
        if (library == nullptr) {
            throw std::runtime_error(std::string("dlopen: ") + dlerror());
        }
        void* symbol = dlsym(library, name);
        if (symbol == nullptr) {
            throw std::runtime_error(std::string("missing export ") + name);
        }
        return reinterpret_cast<Function>(symbol);
    }
    QZ_API(qz_engine_create)
    QZ_API(qz_engine_destroy)
    QZ_API(qz_engine_last_error)
    QZ_API(qz_engine_play)
    QZ_API(qz_engine_stop)
    QZ_API(qz_engine_set_paused)
    QZ_API(qz_engine_seek)
    QZ_API(qz_engine_select_subsong)
    QZ_API(qz_engine_set_volume)
    QZ_API(qz_engine_set_vividtone)
    QZ_API(qz_engine_set_channel_muted)
    QZ_API(qz_engine_status)
    QZ_API(qz_engine_scope)
    QZ_API(qz_engine_backends)
    QZ_API(qz_engine_roland_devices)
    QZ_API(qz_engine_soundfont)
    QZ_API(qz_engine_collect)
    QZ_API(qz_engine_track_info)
    QZ_API(qz_engine_export)
    QZ_API(qz_engine_export_status)
    QZ_API(qz_engine_export_error)
    QZ_API(qz_engine_export_cancel)
    QZ_API(qz_can_export_mp3)
    QZ_API(qz_can_emulate_roland)
    QZ_API(qz_set_uade_data_dir)
    QZ_API(qz_add_roland_rom_dir)
    QZ_API(qz_set_roland_device)
    QZ_API(qz_set_soundfont)
#undef QZ_API
};

// Loaded once and never unloaded, as the application keeps it.
inline Api& api() {
    // If the constructor throws, the static stays uninitialised and the next call tries the load
    // again.
    static Api loaded;
    return loaded;
}

class InterfaceTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before the engine is created; the last argument replaces a value inherited from the
        // shell.
        setenv("QUAVERLARK_AUDIO", "null", 1);
        engine = api().qz_engine_create(48000);
        ASSERT_NE(engine, nullptr);
    }
    // The handle may be null here, after a failed SetUp or when a test has already destroyed it.
    void TearDown() override { api().qz_engine_destroy(engine); }

    std::filesystem::path copy(const std::string& fixturePath, const std::string& relative) {
        const std::filesystem::path target = work.path() / relative;
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(fixture(fixturePath), target);
        return target;
    }
    std::filesystem::path write(const std::string& relative, const std::string& bytes) {
        const std::filesystem::path target = work.path() / relative;
        std::filesystem::create_directories(target.parent_path());
        test::writeBytes(target, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        return target;
    }
    std::string member(const std::string& fixturePath) {
        const auto bytes = test::readBytes(fixture(fixturePath));
        return std::string(bytes.begin(), bytes.end());
    }

    QzStatus status() {
        // The -9 values make a field that the call leaves unwritten stand out.
        QzStatus s{-9, -9, -9, -9, -9.0, -9.0};
        api().qz_engine_status(engine, &s);
        return s;
    }

    // Polls until the condition holds; the limit only keeps a broken engine from hanging the run.
    bool eventually(const std::function<bool()>& condition) {
        // 2000 rounds of 5 ms allow about ten seconds. The condition is tested before the first
        // sleep, so one that already holds costs no wait.
        for (int i = 0; i < 2000; ++i) {
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    nlohmann::json trackInfo() { return nlohmann::json::parse(api().qz_engine_track_info(engine)); }

    // Loudest sample of the last tenth of a second heard.
    double recentPeak() {
        // Each frame is a left and right pair; at 48000 Hz, 4800 frames are 0.1 s.
        std::vector<float> frames(4800 * 2);
        const std::int32_t got = api().qz_engine_scope(engine, frames.data(), 4800);
        double loudest = 0;
        for (std::int32_t i = 0; i < 2 * std::max(got, 0); ++i) {
            loudest = std::max(loudest, static_cast<double>(std::fabs(frames[static_cast<std::size_t>(i)])));
        }
        return loudest;
    }

    test::PrivateTmp tmp;
    test::TempDir work;
    Engine* engine = nullptr;
};

} // namespace qz::test
