#pragma once

#include <dlfcn.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace qz::test {

// The test's side of the fake engine library: it points QUAVERLARK_CORE at the fake, so the
// application's loader opens the same library, and reaches the fake's scripting functions.
class FakeCore {
public:
    static FakeCore& instance() {
        static FakeCore fake;
        return fake;
    }

    // Forgets the calls and every scripted result.
    void reset() { call<void()>("qzfake_reset")(); }
    // Forgets the calls only.
    void clearCalls() { call<void()>("qzfake_clear_calls")(); }

    // Every call so far: the function's name, then its arguments (texts, numbers, null for a null
    // pointer, "handle" or "wrong handle" for the handle).
    nlohmann::json calls() const { return nlohmann::json::parse(call<const char*()>("qzfake_calls")()); }

    std::vector<nlohmann::json> callsOf(const std::string& function) const {
        std::vector<nlohmann::json> found;
        for (const auto& c : calls()) {
            if (c[0] == function) {
                found.push_back(c);
            }
        }
        return found;
    }

    // A null value makes the function answer a null pointer.
    void setText(const char* function, const char* value) {
        call<void(const char*, const char*)>("qzfake_set_text")(function, value);
    }
    void setNumber(const char* function, std::int64_t value) {
        call<void(const char*, std::int64_t)>("qzfake_set_number")(function, value);
    }
    // The 32 bytes a status function writes.
    void setRecord(const char* function, const std::array<unsigned char, 32>& bytes) {
        call<void(const char*, const void*)>("qzfake_set_record")(function, bytes.data());
    }
    // The samples copied into the caller's buffer and the frame count reported.
    void setScope(const std::vector<float>& samples, std::int32_t frames) {
        call<void(const float*, std::int32_t, std::int32_t)>("qzfake_set_scope")(
            samples.data(), static_cast<std::int32_t>(samples.size()), frames);
    }
    void setError(const char* message) { call<void(const char*)>("qzfake_set_error")(message); }
    void scribble() { call<void()>("qzfake_scribble")(); }

    // Little-endian record building.
    template <typename T> static void put(std::array<unsigned char, 32>& record, std::size_t offset, T value) {
        std::memcpy(record.data() + offset, &value, sizeof(T));
    }

private:
    FakeCore() {
        setenv("QUAVERLARK_CORE", QZ_FAKE_CORE, 1);
        handle_ = dlopen(QZ_FAKE_CORE, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            throw std::runtime_error(dlerror());
        }
    }

    template <typename F> F* call(const char* name) const {
        void* address = dlsym(handle_, name);
        if (address == nullptr) {
            throw std::runtime_error(std::string("fake engine library without ") + name);
        }
        return reinterpret_cast<F*>(address);
    }

    // Stays open for the whole test program, like the application's own reference.
    void* handle_;
};

} // namespace qz::test
