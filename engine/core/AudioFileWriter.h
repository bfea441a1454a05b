#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace qz {

// The texts written into an exported file, UTF-8, empty when not given.
struct FileTags {
    std::string title;
    std::string artist;
    std::string album;
};

// Writes one output file of an export, whatever its format. The constructor of each writer creates
// or truncates its file; the export thread that owns the writer makes every call, so there is no lock.
class AudioFileWriter {
public:
    // A writer whose finish has not run still closes its file; what that leaves depends on the format.
    virtual ~AudioFileWriter() = default;
    // Encodes and appends interleaved stereo frames. Throws std::runtime_error with the user's message.
    virtual void write(const float* frames, std::uint64_t count) = 0;
    // Completes the file after the last write; only the first call does anything. Throws as write.
    virtual void finish() = 0;
    // The most frames the format can hold in one file.
    virtual std::uint64_t capacity() const = 0;
};

// The writer for the output file's extension, ".wav" or ".mp3" in any case. Throws
// std::runtime_error with the user's message for any other extension, or when the writer cannot
// start; nothing has been created at the path then.
std::unique_ptr<AudioFileWriter> createAudioFileWriter(const std::filesystem::path& path, std::int32_t sampleRate,
                                                       const FileTags& tags);

// The MP3 writer is always built in.
bool canWriteMp3();

} // namespace qz
