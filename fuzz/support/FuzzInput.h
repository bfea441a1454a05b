#pragma once

#include "core/TempFolders.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

namespace qz::fuzz {

// A fuzz input read from the front: a few choice bytes, then the rest (a file's bytes, a text).
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The next byte, 0 once none are left, so that every input means something.
    std::uint8_t take() {
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }
    std::span<const std::uint8_t> rest() const { return {data_, size_}; }
    std::string restText() const { return std::string(reinterpret_cast<const char*>(data_), size_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Writes the bytes as `name` in the process's own temporary folder (removed at exit), replacing
// the last file of that name.
inline std::filesystem::path writeFile(std::string_view name, std::span<const std::uint8_t> bytes) {
    static const std::filesystem::path folder = createTempFolder();
    const std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A file name whose extension is one that some backend or archive reader looks at; the fuzzer picks.
inline std::string inputName(std::uint8_t choice) {
    static constexpr std::string_view kExtensions[] = {
        "bin", "mp3", "mp2", "xa",   "ym",    "sam",   "mid", "rmi",  "xmi", "mus", "hmi",     "hmp",    "mdi",
        "adx", "ast", "hca", "genh", "brstm", "bfstm", "m4a", "webm", "snd", "psf", "minipsf", "psflib", "gsf",
        "qsf", "s98", "rad", "d00",  "hsc",   "a2m",   "imf", "dro",  "cmf", "rol", "sci",     "laa",    "raw",
        "sat", "lha", "lzh", "zip",  "7z",    "rar",   "tar", "gz",   "mod", "xm",  "s3m",     "it",
        // New ones go last, so that the seeds' choice bytes keep their meaning.
        "mdx",
    };
    return "input." + std::string(kExtensions[choice % std::size(kExtensions)]);
}

} // namespace qz::fuzz
