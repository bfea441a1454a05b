#include "core/Archive.h"

#include "core/SourceFile.h"
#include "core/TempFolders.h"
#include "core/Text.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace qz {
namespace {

constexpr std::size_t kBlock = 65536;

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

std::string errorText(archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr ? text : "errore sconosciuto";
}

// Every format libarchive reads except mtree, which takes some plain text files for archives.
void enableFormats(archive* reader) {
    archive_read_support_format_ar(reader);
    archive_read_support_format_cpio(reader);
    archive_read_support_format_empty(reader);
    archive_read_support_format_lha(reader);
    archive_read_support_format_tar(reader);
    archive_read_support_format_xar(reader);
    archive_read_support_format_warc(reader);
    archive_read_support_format_7zip(reader);
    archive_read_support_format_cab(reader);
    archive_read_support_format_rar(reader);
    archive_read_support_format_rar5(reader);
    archive_read_support_format_iso9660(reader);
    archive_read_support_format_zip(reader);
}

std::string lowerExtension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

// A YM tune packed as an LHA level-0 archive: the Atari ST backend unpacks it itself.
bool isPackedYm(const std::filesystem::path& path, std::span<const std::uint8_t> start) {
    return lowerExtension(path) == ".ym" && start.size() >= 21 && start[0] != 0 &&
           std::string_view(reinterpret_cast<const char*>(start.data()) + 2, 5) == "-lh5-" && start[20] == 0;
}

bool isPackedYm(const std::filesystem::path& path) {
    if (lowerExtension(path) != ".ym") {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::array<char, 21> header{};
    if (!in.read(header.data(), header.size())) {
        return false;
    }
    return isPackedYm(path, {reinterpret_cast<const std::uint8_t*>(header.data()), header.size()});
}

// The entry's relative path parts, or none when the entry is left out: a ".." part, an absolute
// name or nothing left. Backslashes separate folders and colons become underscores, as archives
// made on other systems expect.
std::optional<std::vector<std::string>> cleanName(std::string name) {
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        } else if (c == ':') {
            c = '_';
        }
    }
    if (!name.empty() && name.front() == '/') {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        std::string part = name.substr(start, end - start);
        if (part == "..") {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    if (parts.empty()) {
        return std::nullopt;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += '/';
        }
        text += parts[i];
    }
    return text;
}

std::string rawName(archive_entry* header) {
    if (const char* utf8 = archive_entry_pathname_utf8(header)) {
        return utf8;
    }
    if (const char* raw = archive_entry_pathname(header)) {
        return textToUtf8(std::string_view(raw));
    }
    return {};
}

// What became of one header: extracted, left out by a bound (its cleaned name kept), or passed over
// (neither).
struct Outcome {
    std::optional<ExtractedArchive::Entry> entry;
    std::uint64_t bytes = 0;
    std::optional<std::string> leftOut;
};

// Writes the current entry below root when it is wanted and takes at most `limit` bytes.
Outcome extractEntry(archive* reader, archive_entry* header, const std::filesystem::path& root,
                     const std::optional<std::string>& folder, std::uint64_t limit, std::vector<char>& buffer) {
    if (archive_entry_filetype(header) != AE_IFREG || archive_entry_symlink(header) != nullptr) {
        return {};
    }
    const std::string name = rawName(header);
    const auto parts = cleanName(name);
    if (!parts) {
        return {};
    }
    if (folder && joined(*parts, parts->size() - 1) != *folder) {
        return {};
    }
    std::filesystem::path target = root;
    for (const std::string& part : *parts) {
        target /= part;
    }
    std::error_code ignored;
    std::filesystem::create_directories(target.parent_path(), ignored);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        archive_read_data_skip(reader);
        return {};
    }
    std::uint64_t total = 0;
    while (true) {
        const la_ssize_t n = archive_read_data(reader, buffer.data(), buffer.size());
        if (n < 0) {
            throw std::runtime_error(name + ": " + errorText(reader));
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::uint64_t>(n);
        if (total > limit) {
            break;
        }
        out.write(buffer.data(), n);
    }
    out.close();
    // A short write (a full disk) would hand a truncated file to the player as if it were whole.
    if (total > limit || !out) {
        archive_read_data_skip(reader);
        std::filesystem::remove(target, ignored);
        Outcome dropped;
        if (total > limit) {
            dropped.leftOut = joined(*parts, parts->size());
        }
        return dropped;
    }
    return {ExtractedArchive::Entry{std::move(target), joined(*parts, parts->size())}, total, std::nullopt};
}

// libarchive turns the UTF-16 names of 7-Zip archives into the process's character set, and in the
// C or POSIX locale it drops every name that set cannot hold: this thread reads in a UTF-8 one. The
// locale is made once per thread: making one reads its files from disk again, which a scan would
// otherwise pay for every file it looks at.
class Utf8Locale {
public:
    Utf8Locale() : utf8(threadLocale().locale) {
        if (utf8 != static_cast<locale_t>(0)) {
            previous = uselocale(utf8);
        }
    }
    ~Utf8Locale() {
        if (utf8 != static_cast<locale_t>(0)) {
            uselocale(previous);
        }
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    struct Owned {
        locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        ~Owned() {
            if (locale != static_cast<locale_t>(0)) {
                freelocale(locale);
            }
        }
    };
    static const Owned& threadLocale() {
        thread_local const Owned owned;
        return owned;
    }

    locale_t utf8;
    locale_t previous = static_cast<locale_t>(0);
};

// Removes the folder unless extraction got through and handed it on.
struct FolderGuard {
    std::filesystem::path root;
    ~FolderGuard() {
        if (!root.empty()) {
            removeTempFolder(root);
        }
    }
    std::filesystem::path release() { return std::exchange(root, {}); }
};

} // namespace

ExtractedArchive::ExtractedArchive(std::filesystem::path root, std::vector<Entry> entries, std::uint64_t bytes,
                                   std::vector<std::string> leftOut)
    : root_(std::move(root)), entries_(std::move(entries)), bytes_(bytes), leftOut_(std::move(leftOut)) {}

ExtractedArchive::ExtractedArchive(ExtractedArchive&& other) noexcept
    : root_(std::exchange(other.root_, {})), entries_(std::move(other.entries_)),
      bytes_(std::exchange(other.bytes_, 0)), leftOut_(std::move(other.leftOut_)) {}

ExtractedArchive& ExtractedArchive::operator=(ExtractedArchive&& other) noexcept {
    if (this != &other) {
        ExtractedArchive previous(std::move(*this));
        root_ = std::exchange(other.root_, {});
        entries_ = std::move(other.entries_);
        bytes_ = std::exchange(other.bytes_, 0);
        leftOut_ = std::move(other.leftOut_);
    }
    return *this;
}

ExtractedArchive::~ExtractedArchive() {
    if (!root_.empty()) {
        removeTempFolder(root_);
    }
}

std::string tooLargeToExtract() {
    return "archivio troppo grande da estrarre (oltre 256 MiB per file o 1 GiB in tutto)";
}

namespace {

// Extracts what the opened reader holds; none when it holds no archive.
std::optional<ExtractedArchive> extractAll(archive* reader, const std::optional<std::string>& folder,
                                           std::uint64_t budget) {
    archive_entry* header = nullptr;
    int result = archive_read_next_header(reader, &header);
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
        return std::nullopt;
    }

    FolderGuard guard{createTempFolder()};
    std::vector<ExtractedArchive::Entry> entries;
    std::vector<std::string> leftOut;
    std::uint64_t written = 0;
    std::vector<char> buffer(kBlock);
    while (true) {
        const std::uint64_t limit = std::min(kMaxUnpackedSize, budget - written);
        Outcome outcome = extractEntry(reader, header, guard.root, folder, limit, buffer);
        if (outcome.entry) {
            entries.push_back(std::move(*outcome.entry));
            written += outcome.bytes;
        } else if (outcome.leftOut) {
            leftOut.push_back(std::move(*outcome.leftOut));
        }
        result = archive_read_next_header(reader, &header);
        if (result == ARCHIVE_EOF) {
            break;
        }
        if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
            throw std::runtime_error("archivio danneggiato: " + errorText(reader));
        }
    }
    return ExtractedArchive(guard.release(), std::move(entries), written, std::move(leftOut));
}

Reader newReader() {
    Reader reader(archive_read_new(), archive_read_free);
    if (!reader) {
        throw std::bad_alloc();
    }
    archive_read_support_filter_all(reader.get());
    enableFormats(reader.get());
    return reader;
}

} // namespace

std::optional<ExtractedArchive> openArchive(const std::filesystem::path& archivePath,
                                            const std::optional<std::string>& folder, std::uint64_t budget) {
    // A FIFO or a device would block the reader for ever; only regular files can be archives.
    std::error_code error;
    if (!std::filesystem::is_regular_file(archivePath, error) || isPackedYm(archivePath)) {
        return std::nullopt;
    }
    const Utf8Locale names;
    const Reader reader = newReader();
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), kBlock) != ARCHIVE_OK) {
        return std::nullopt;
    }
    return extractAll(reader.get(), folder, budget);
}

std::optional<ExtractedArchive> openArchive(const std::filesystem::path& archivePath,
                                            std::span<const std::uint8_t> bytes,
                                            const std::optional<std::string>& folder, std::uint64_t budget) {
    if (isPackedYm(archivePath, bytes)) {
        return std::nullopt;
    }
    const Utf8Locale names;
    const Reader reader = newReader();
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        return std::nullopt;
    }
    return extractAll(reader.get(), folder, budget);
}

} // namespace qz
