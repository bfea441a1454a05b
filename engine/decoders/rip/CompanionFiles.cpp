#include "decoders/rip/CompanionFiles.h"

#include "core/SourceFile.h"

#include <fstream>
#include <system_error>

namespace qz {
namespace {

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

SharedBytes load(const std::filesystem::path& folder, std::string_view name) {
    const std::filesystem::path path = findIgnoringCase(folder, name);
    std::error_code error;
    const std::uintmax_t size = path.empty() ? 0 : std::filesystem::file_size(path, error);
    if (path.empty() || error || size > kMaxUnpackedSize) {
        return nullptr;
    }
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    if (!in || in.gcount() != static_cast<std::streamsize>(bytes->size())) {
        return nullptr;
    }
    return bytes;
}

} // namespace

CompanionFiles::CompanionFiles(const std::filesystem::path& song, SharedBytes bytes)
    : folder(song.parent_path()), name(utf8(song)), main(std::move(bytes)) {}

SharedBytes CompanionFiles::open(std::string_view wanted) {
    if (wanted == name) {
        return main;
    }
    if (const auto known = cache.find(wanted); known != cache.end()) {
        return known->second;
    }
    std::string_view file = wanted;
    if (const std::string prefix = utf8(folder) + "/"; !folder.empty() && file.starts_with(prefix)) {
        file.remove_prefix(prefix.size());
    }
    SharedBytes bytes = load(folder, file);
    cache.emplace(std::string(wanted), bytes);
    return bytes;
}

} // namespace qz
