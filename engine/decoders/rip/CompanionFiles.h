#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The files one game stream asks for beside itself (a separate header, data file or bank): the
// song's own bytes under its own name, and any other file of the song's folder, read once and
// remembered, a missing one too. Names come from inside files, so only one plain file name in the
// song's folder is ever read (its letter case may differ), and none larger than the engine unpacks.
// One owner, one thread.
class CompanionFiles {
public:
    CompanionFiles(const std::filesystem::path& song, SharedBytes bytes);

    // `name`, UTF-8: the song's full path, or a plain file name, alone or after the song's folder
    // and a "/". Null when there is no such file, it is too large or the name leads elsewhere.
    SharedBytes open(std::string_view name);

private:
    std::filesystem::path folder;
    std::string name;
    SharedBytes main;
    std::map<std::string, SharedBytes, std::less<>> cache;
};

} // namespace qz
