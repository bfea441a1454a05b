#include "decoders/rip/Xsf.h"

#include "core/Decoder.h"
#include "core/Text.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>

namespace qz {
namespace {

constexpr std::uint64_t kHeaderSize = 16;
// Real sets nest two or three deep; a deeper chain is a loop in disguise or a hostile file.
constexpr int kMaxLibraryDepth = 10;
// Room for a library's tag block beyond its program when judging the file's size.
constexpr std::uint64_t kLibraryTagRoom = 1 << 20;

bool isTagSpace(char c) {
    return c >= 0x01 && c <= 0x20;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isTagSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isTagSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

using TagList = std::vector<std::pair<std::string, std::string>>;

// Lines of "name=value"; consecutive lines of one name make one value of several lines.
TagList parseTags(std::string_view text) {
    TagList tags;
    std::string previous;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t equals = line.find('=');
        const std::string name = asciiLower(trimmed(line.substr(0, std::min(equals, line.size()))));
        if (equals == std::string_view::npos || name.empty()) {
            previous.clear();
            continue;
        }
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (name == previous) {
            tags.back().second.append("\n").append(value);
        } else {
            tags.emplace_back(name, value);
        }
        previous = name;
    }
    return tags;
}

const std::string* findTag(const TagList& tags, std::string_view name) {
    const auto found = std::find_if(tags.begin(), tags.end(), [&](const auto& tag) { return tag.first == name; });
    return found != tags.end() ? &found->second : nullptr;
}

void report(XsfTags& tags, const std::string& name, const std::string& value) {
    std::optional<std::string>* field = name == "title"    ? &tags.title
                                        : name == "artist" ? &tags.artist
                                        : name == "length" ? &tags.length
                                        : name == "fade"   ? &tags.fade
                                        : name == "volume" ? &tags.volume
                                                           : nullptr;
    if (field != nullptr) {
        if (!*field) {
            *field = value;
        }
    } else if (name.starts_with("_lib")) {
        tags.hasLibrary = true;
    } else if (tags.find(name) == nullptr) {
        tags.others.emplace_back(name, value);
    }
}

enum class Inflated { whole, damaged, tooLarge };

// Stops as soon as the program outgrows limit, so a small hostile file cannot take the memory.
Inflated inflateProgram(const std::uint8_t* data, std::uint64_t size, std::uint64_t limit,
                        std::vector<std::uint8_t>& out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        throw std::bad_alloc();
    }
    stream.next_in = const_cast<std::uint8_t*>(data);
    stream.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    while (status == Z_OK && out.size() <= limit) {
        const std::size_t done = out.size();
        out.resize(std::min<std::uint64_t>(limit + 1, std::max<std::uint64_t>(2 * done, 65536)));
        stream.next_out = out.data() + done;
        stream.avail_out = static_cast<uInt>(out.size() - done);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(out.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    if (out.size() > limit) {
        return Inflated::tooLarge;
    }
    return status == Z_STREAM_END ? Inflated::whole : Inflated::damaged;
}

class ChainLoader {
public:
    ChainLoader(const SourceFile& source, std::uint8_t systemVersion, std::uint64_t largestProgram,
                const XsfSectionLoader& sectionLoader, XsfTags& fileTags)
        : version(systemVersion), maxProgram(largestProgram), loader(sectionLoader), tags(fileTags),
          folder(source.path.parent_path()), chain{source.path} {
        load(source.data.data(), source.data.size(), "", 0);
    }

private:
    void load(const std::uint8_t* data, std::uint64_t size, const std::string& name, int depth) {
        const std::string where = name.empty() ? "" : "libreria " + name + ": ";
        if (size < kHeaderSize || data[0] != 'P' || data[1] != 'S' || data[2] != 'F') {
            throw DecoderError(where + "intestazione PSF non valida");
        }
        if (data[3] != version) {
            throw DecoderError(where + "non è un file PSF dello stesso sistema");
        }
        const std::uint64_t reservedSize = readLe32(data + 4);
        const std::uint64_t compressedSize = readLe32(data + 8);
        if (kHeaderSize + reservedSize + compressedSize > size) {
            throw DecoderError(where + "file PSF troncato");
        }
        if (reservedSize > maxProgram) {
            throw DecoderError(where + "area riservata troppo grande");
        }
        const std::uint8_t* reserved = data + kHeaderSize;
        const std::uint8_t* compressed = reserved + reservedSize;
        if (compressedSize > 0 && crc32_z(0, compressed, compressedSize) != readLe32(data + 12)) {
            throw DecoderError(where + "CRC del programma errato");
        }

        const std::uint64_t tagsAt = kHeaderSize + reservedSize + compressedSize;
        const std::string_view rest(reinterpret_cast<const char*>(data + tagsAt), size - tagsAt);
        const TagList fileTags = rest.starts_with("[TAG]") ? parseTags(rest.substr(5)) : TagList{};
        for (const auto& [tag, value] : fileTags) {
            report(tags, tag, value);
        }

        if (const std::string* library = findTag(fileTags, "_lib")) {
            loadLibrary(*library, depth + 1);
        }
        std::vector<std::uint8_t> program;
        if (compressedSize > 0) {
            const Inflated result = inflateProgram(compressed, compressedSize, maxProgram, program);
            if (result == Inflated::tooLarge) {
                throw DecoderError(where + "programma troppo grande");
            }
            if (result == Inflated::damaged) {
                throw DecoderError(where + "programma compresso danneggiato");
            }
        }
        if (!loader(program.data(), program.size(), reserved, reservedSize)) {
            throw DecoderError(where + "programma non valido per questo sistema");
        }
        for (int n = 2;; ++n) {
            const std::string* library = findTag(fileTags, "_lib" + std::to_string(n));
            if (library == nullptr) {
                break;
            }
            loadLibrary(*library, depth + 1);
        }
    }

    void loadLibrary(const std::string& name, int depth) {
        if (depth > kMaxLibraryDepth) {
            throw DecoderError("catena di librerie troppo lunga: " + name);
        }
        // Only a file beside the song: a library never reaches into another folder.
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) {
            throw DecoderError("nome di libreria non valido: " + name);
        }
        const std::filesystem::path path = findIgnoringCase(folder, name);
        if (path.empty()) {
            throw DecoderError("libreria mancante: " + name);
        }
        for (const std::filesystem::path& outer : chain) {
            std::error_code error;
            if (std::filesystem::equivalent(outer, path, error)) {
                throw DecoderError("catena di librerie circolare: " + name);
            }
        }
        std::error_code error;
        const std::uint64_t fileSize = std::filesystem::file_size(path, error);
        if (error) {
            throw DecoderError("impossibile leggere la libreria " + name);
        }
        if (fileSize > kHeaderSize + maxProgram + compressBound(static_cast<uLong>(maxProgram)) + kLibraryTagRoom) {
            throw DecoderError("libreria troppo grande: " + name);
        }
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.good() && !in.eof()) {
            throw DecoderError("impossibile leggere la libreria " + name);
        }
        chain.push_back(path);
        load(bytes.data(), bytes.size(), name, depth);
        chain.pop_back();
    }

    const std::uint8_t version;
    const std::uint64_t maxProgram;
    const XsfSectionLoader& loader;
    XsfTags& tags;
    const std::filesystem::path folder;
    std::vector<std::filesystem::path> chain; // the files being loaded, outermost first
};

} // namespace

const std::string* XsfTags::find(std::string_view name) const {
    const auto found = std::find_if(others.begin(), others.end(), [&](const auto& tag) { return tag.first == name; });
    return found != others.end() ? &found->second : nullptr;
}

bool isXsf(const SourceFile& source, std::uint8_t version) {
    const std::vector<std::uint8_t>& data = source.data;
    if (data.size() < kHeaderSize || data[0] != 'P' || data[1] != 'S' || data[2] != 'F' || data[3] != version) {
        return false;
    }
    // A library by its extension: more than ".xx" that ends in "lib", in any letter case. Read in place,
    // for a probe allocates nothing.
    const std::string_view path = source.path.native();
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return true;
    }
    const std::string_view extension = name.substr(dot);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return !(extension.size() > 3 && lower(extension[extension.size() - 3]) == 'l' &&
             lower(extension[extension.size() - 2]) == 'i' && lower(extension[extension.size() - 1]) == 'b');
}

void loadXsf(const SourceFile& source, std::uint8_t version, std::uint64_t maxProgram, const XsfSectionLoader& loader,
             XsfTags& tags) {
    ChainLoader(source, version, maxProgram, loader, tags);
}

} // namespace qz
