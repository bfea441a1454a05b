#pragma once

#include "core/AudioFileWriter.h"

#include <fstream>
#include <vector>

namespace qz {

// An uncompressed RIFF WAV file: 2 channels of signed 16-bit samples. The header is written at once
// and its sizes are completed when the file is closed, by finish or, failing that, by the destructor,
// so even an unfinished writer leaves a well-formed file.
class WavWriter : public AudioFileWriter {
public:
    // Creates or truncates the file; throws "impossibile creare " and the path when it cannot.
    WavWriter(const std::filesystem::path& path, std::int32_t sampleRate);
    ~WavWriter() override;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Samples beyond -1..1 are clipped, so -32768 never occurs; not-a-number is silence.
    void write(const float* frames, std::uint64_t count) override;
    // Completes the sizes and closes the file; throws "errore di scrittura del file WAV" when the
    // file could not be completed.
    void finish() override;
    // RIFF states its sizes in 32 bits, so a file stays under 4 GiB.
    std::uint64_t capacity() const override;

    static std::int16_t sample(float x);

private:
    void writeHeader(std::uint64_t frames);
    // Completes the header and closes; false when anything of it failed.
    bool close();

    std::ofstream file;
    std::int32_t sampleRate;
    std::vector<std::int16_t> samples;
    std::uint64_t written = 0;
    bool finished = false;
};

} // namespace qz
