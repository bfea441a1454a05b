#include "support/FuzzInput.h"

#include "core/Archive.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

// Bytes: the archive's extension, which folder to list (all, the top level or the first entry's),
// then the archive. Every extracted file must lie inside the extraction folder.
namespace {

void checkInside(const qz::ExtractedArchive& archive) {
    for (const auto& entry : archive.entries()) {
        const auto relative = entry.path.lexically_relative(archive.root());
        if (relative.empty() || *relative.begin() == ".." || !std::filesystem::is_regular_file(entry.path)) {
            std::fprintf(stderr, "entry %s extracted to %s\n", entry.name.c_str(), entry.path.c_str());
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qz::fuzz::FuzzInput input(data, size);
    const std::string name = qz::fuzz::inputName(input.take());
    const std::uint8_t folder = input.take() % 3;
    const auto path = qz::fuzz::writeFile(name, input.rest());
    try {
        std::optional<qz::ExtractedArchive> all = qz::openArchive(path, std::nullopt);
        if (!all) {
            return 0;
        }
        checkInside(*all);
        std::optional<std::string> within;
        if (folder == 1) {
            within = "";
        } else if (folder == 2 && !all->entries().empty()) {
            const std::string& first = all->entries().front().name;
            within = first.substr(0, first.find_last_of('/') == std::string::npos ? 0 : first.find_last_of('/'));
        }
        if (within) {
            all.reset();
            if (auto part = qz::openArchive(path, within)) {
                checkInside(*part);
            }
        }
    } catch (const std::exception&) {
        // A damaged archive is refused with a message.
    }
    return 0;
}
