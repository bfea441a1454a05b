#include "decoders/midi/TfmxFiles.h"

#include "core/Text.h"

#include <string>
#include <system_error>

namespace qz {

bool isSampleHalf(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    auto regularFile = [&folder](const std::string& name) {
        std::error_code error;
        return std::filesystem::is_regular_file(folder / name, error);
    };
    if (asciiLower(path.extension().string()) == ".sam") {
        const std::string stem = path.stem().string();
        return regularFile(stem + ".tfx") || regularFile(stem + ".TFX");
    }
    const std::string name = path.filename().string();
    if (name.size() >= 5 && asciiLower(name.substr(0, 5)) == "smpl.") {
        const std::string rest = name.substr(5);
        return regularFile("mdat." + rest) || regularFile("MDAT." + rest);
    }
    return false;
}

} // namespace qz
