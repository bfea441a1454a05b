#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Texts found inside music files come in whatever encoding their tool wrote; everything that leaves
// the engine is UTF-8. These functions are pure and may run on any thread at the same time.
namespace qz {

// For texts whose 8-bit encoding is not declared. Cut at the first NUL; kept as it is when it has
// the structure of UTF-8, otherwise read as a whole as Latin-1.
std::string textToUtf8(std::string_view bytes);

inline std::string textToUtf8(const std::uint8_t* data, std::size_t size) {
    return textToUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
}

// Windows code page 932 (Shift-JIS with the NEC and IBM extensions, the user-defined area in the
// Private Use Area). Ends at a NUL; every byte or pair without a mapping becomes "?".
std::string shiftJisToUtf8(std::string_view bytes);

inline std::string shiftJisToUtf8(const std::uint8_t* data, std::size_t size) {
    return shiftJisToUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
}

// Display name of a platform id ("pc98" -> "NEC PC-98"); an unknown id comes back unchanged, so the
// result may point into the argument's storage.
std::string_view platformName(std::string_view id);

// Length of the UTF-8 sequence that begins at text[i] (1 to 4), or 0 when the bytes there lack its
// structure. Only the byte pattern counts: overlong forms, surrogates and values above U+10FFFF pass.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// Whether every byte belongs to such a sequence.
bool isUtf8(std::string_view text);

// A-Z become a-z whatever the process locale; every other byte, UTF-8 sequences included, stays.
std::string asciiLower(std::string_view text);

// A name as a message quotes it: at most kQuotedBytes of it, cut before a character that would not
// fit and then ended with "…", so that a hostile name cannot flood the message it appears in.
inline constexpr std::size_t kQuotedBytes = 240;
std::string shortened(std::string_view name);

// Appends the code point in one to four UTF-8 bytes.
void appendUtf8(std::string& out, char32_t codePoint);

// A path as the text of a track reference. A file name need not be UTF-8 (an old Latin-1
// collection), while references travel as UTF-8: each byte that is not part of a well-formed UTF-8
// character becomes a code point of its own, U+10FE00 plus the byte, in a private-use range no
// file name uses; the characters of that range themselves are written byte by byte the same way.
// A path that is valid UTF-8 without them gives its text unchanged.
std::string pathToText(const std::filesystem::path& path);

// The path a reference text names: the inverse of pathToText.
std::filesystem::path textToPath(std::string_view text);

} // namespace qz
