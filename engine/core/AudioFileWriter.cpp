#include "core/AudioFileWriter.h"

#include "core/Mp3Writer.h"
#include "core/Text.h"
#include "core/WavWriter.h"

#include <stdexcept>

namespace qz {

std::unique_ptr<AudioFileWriter> createAudioFileWriter(const std::filesystem::path& path, std::int32_t sampleRate,
                                                       const FileTags& tags) {
    const std::string extension = asciiLower(path.extension().string());
    if (extension == ".wav") {
        return std::make_unique<WavWriter>(path, sampleRate);
    }
    if (extension == ".mp3") {
        return std::make_unique<Mp3Writer>(path, sampleRate, tags);
    }
    throw std::runtime_error("formato di uscita non supportato: " + path.filename().string() + " (WAV o MP3)");
}

bool canWriteMp3() {
    return true;
}

} // namespace qz
