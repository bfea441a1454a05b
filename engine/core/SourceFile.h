#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// An input file in memory, with every layer of Amiga or Atari packing removed. A file larger than
// kProbeBytes is first read only that far: probes see such a partial source, and the registry reads
// it whole (up to kMaxUnpackedSize) before a backend that decodes from memory opens it; a backend
// that streams from the file gets the partial source and reads `path` itself. Owned by the caller
// of probe, describe and open for that call only: decoders copy what they keep.
struct SourceFile {
    std::filesystem::path path;
    std::vector<std::uint8_t> data;
    std::vector<std::string> packers; // outermost first; empty when the bytes are the file as stored
    std::uint64_t unread = 0;         // bytes of the file after `data` not read; 0 when `data` is all

    bool complete() const { return unread == 0; }
    std::uint64_t size() const { return data.size() + unread; }
};

// The most the engine unpacks of one file, from an archive entry or from a layer of packing, and
// the most it reads of one file into memory.
inline constexpr std::uint64_t kMaxUnpackedSize = 268435456;
// What probes see of a larger file.
inline constexpr std::uint64_t kProbeBytes = 16777216;

// "file troppo grande ..." for a file a backend would have to hold whole in memory.
std::string tooLargeToLoad();

// "file compresso ..." for packed data that states it unpacks to more than kMaxUnpackedSize.
std::string tooLargeToUnpack();

// Reads what the probes need: the whole file when it holds at most kProbeBytes, or when it is
// packed and at most kMaxUnpackedSize (and then unpacked as loadSourceFile does), else only its
// first kProbeBytes, with `unread` telling how much is left. Throws std::runtime_error
// ("impossibile aprire ...", "errore di lettura su ...") when the file cannot be read, and
// tooLargeToUnpack() as loadSourceFile does.
SourceFile probeSourceFile(const std::filesystem::path& path);

// probeSourceFile in its two steps, for a caller that first looks at the bytes as stored: what it
// reads, still packed, and then the unpacking (which needs the whole file). Each throws as
// probeSourceFile does.
SourceFile readProbeBytes(const std::filesystem::path& path);
void unpackProbeBytes(SourceFile& source);

// Reads the whole file and removes up to four layers of packing. Throws std::runtime_error when the
// file cannot be read or holds more than kMaxUnpackedSize, and tooLargeToUnpack() when a layer
// states it unpacks to more: no backend gets such a layer to unpack by itself. A layer that fails
// to unpack stays as it is. Keeps no state; any thread.
SourceFile loadSourceFile(const std::filesystem::path& path);

// The companion file `name` (a single file name taken from a song) in `folder`: the exact name
// when it is a regular file there, else the first regular file whose name matches ignoring ASCII
// case, else the empty path. A name that is not one plain file-name element is never looked up,
// so a song cannot reach outside its folder. An empty folder is the current one. Throws nothing;
// any thread.
std::filesystem::path findIgnoringCase(const std::filesystem::path& folder, std::string_view name);

} // namespace qz
