#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qz::chips {

// One voice of OKI's MSM6258 ADPCM: 4-bit codes (low nibble first) decoded to a 12-bit signal with
// the chip's 49 step sizes, played from memory at a sample rate of the caller's choice and mixed into
// a stereo output at its rate with linear interpolation. A sample plays once, to its end. One owner,
// one thread; the data must outlive the sample's playing.
class Msm6258 {
public:
    Msm6258();

    // samplesPerFrame: ADPCM samples per output frame (the voice's rate over the output rate).
    void start(const std::uint8_t* data, std::size_t bytes, double samplesPerFrame);
    void stop() { data_ = nullptr; }
    bool playing() const { return data_ != nullptr; }
    // Linear gains of the two outputs; a full-scale signal gives the gain.
    void setGains(float left, float right) {
        left_ = left;
        right_ = right;
    }
    // Adds frames interleaved stereo frames to out.
    void mix(float* out, std::uint64_t frames);

private:
    void decodeNext();

    std::array<std::int32_t, 49> steps_{};
    const std::uint8_t* data_ = nullptr;
    std::size_t codes_ = 0; // two a byte
    std::size_t next_ = 0;  // the next code to decode
    std::int32_t signal_ = 0;
    std::int32_t stepIndex_ = 0;
    float previous_ = 0.0f;
    float current_ = 0.0f;
    double phase_ = 0.0; // 0 to 1 between previous_ and current_
    double increment_ = 0.0;
    float left_ = 0.0f;
    float right_ = 0.0f;
};

} // namespace qz::chips
