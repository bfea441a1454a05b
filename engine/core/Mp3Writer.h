#pragma once

#include "core/AudioFileWriter.h"

#include <lame/lame.h>

#include <fstream>
#include <string_view>
#include <vector>

namespace qz {

// An MP3 file encoded by LAME at its best variable-bit-rate quality: an ID3v2 tag with the title,
// artist, album and our encoder text, the audio, an ID3v1 tag, and LAME's information frame written
// back over the first audio frame so players know the exact length.
class Mp3Writer : public AudioFileWriter {
public:
    // Sets LAME up, creates or truncates the file and writes the ID3v2 tag. Throws with the user's
    // message; a file it had created is removed again.
    Mp3Writer(const std::filesystem::path& path, std::int32_t sampleRate, const FileTags& tags);
    Mp3Writer(const Mp3Writer&) = delete;
    Mp3Writer& operator=(const Mp3Writer&) = delete;

    // Not-a-number samples are encoded as silence and infinite ones as full scale: LAME aborts the
    // whole process on either.
    void write(const float* frames, std::uint64_t count) override;
    // Flushes the encoder, appends the ID3v1 tag, rewrites the information frame and closes. A writer
    // destroyed without it leaves a file without the flushed tail, the ID3v1 tag and that frame.
    void finish() override;
    // No size field bounds an MP3 stream.
    std::uint64_t capacity() const override;

private:
    struct LameCloser {
        void operator()(lame_global_flags* encoder) const { lame_close(encoder); }
    };

    void encode(const float* frames, int count);
    void put(const unsigned char* data, std::size_t size);

    std::unique_ptr<lame_global_flags, LameCloser> encoder;
    std::ofstream file;
    std::streampos audioStart = 0;
    std::vector<unsigned char> bytes;
    std::vector<float> finite;
    bool finished = false;
};

// A tag text as LAME takes it: a byte-order mark, the UTF-16 units, and a closing 0. The bytes are
// read as UTF-8 without checking the continuation bytes; a cut sequence at the end is dropped.
// Empty for an empty text.
std::vector<unsigned short> mp3TagText(std::string_view utf8);

} // namespace qz
