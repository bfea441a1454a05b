#include "library/TrackIndex.h"

#include "library/FacetOrder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace qz {

namespace {

constexpr const char* indexColumns = "SELECT ref, name, folder, platform, format, title, author FROM tracks";

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lowerAscii);
    return result;
}

// Strict UTF-8 without NUL. SQLite's LIKE compares decoded characters and stops at a NUL, and it
// reads overlong forms, surrogates and U+FFFE/U+FFFF as U+FFFD: only on text like this does a byte
// search agree with it.
bool isPlain(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0) {
            return false;
        }
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        std::uint32_t code = 0;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            code = lead & 0x1fu;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            code = lead & 0x0fu;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(length) > text.size()) {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xc0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3fu);
        }
        const std::uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || code == 0xfffe ||
            code == 0xffff) {
            return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

bool likes(const std::string& pattern, std::string_view value) {
    const std::string text(value); // NUL-terminated, as LIKE reads it
    return sqlite3_strlike(pattern.c_str(), text.c_str(), '\\') == 0;
}

// The first place at or after from where word (not empty) starts, or end. Eight bytes at a time:
// a place is a candidate when both the word's first and last byte stand where they should.
const char* findWord(const char* from, const char* end, std::string_view word) {
    const std::size_t size = word.size();
    if (size == 1) {
        const void* hit = std::memchr(from, word[0], static_cast<std::size_t>(end - from));
        return hit != nullptr ? static_cast<const char*>(hit) : end;
    }
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const std::uint64_t first = ones * static_cast<unsigned char>(word.front());
    const std::uint64_t last = ones * static_cast<unsigned char>(word.back());
    const char* at = from;
    while (end - at >= static_cast<std::ptrdiff_t>(size - 1 + 8)) {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        std::memcpy(&head, at, 8);
        std::memcpy(&tail, at + size - 1, 8);
        const std::uint64_t both = (head ^ first) | (tail ^ last);
        // Zero bytes of both are set here, with a few false ones that the comparison drops.
        std::uint64_t zeros = (both - ones) & ~both & highs;
        while (zeros != 0) {
            const int byte =
                std::endian::native == std::endian::little ? std::countr_zero(zeros) / 8 : std::countl_zero(zeros) / 8;
            if (std::memcmp(at + byte, word.data(), size) == 0) {
                return at + byte;
            }
            zeros &= ~(std::uint64_t{0x80} << (std::endian::native == std::endian::little ? byte * 8 : 56 - byte * 8));
        }
        at += 8;
    }
    for (; end - at >= static_cast<std::ptrdiff_t>(size); ++at) {
        if (std::memcmp(at, word.data(), size) == 0) {
            return at;
        }
    }
    return end;
}

using Mask = std::optional<std::vector<std::uint8_t>>;

bool allows(const Mask& mask, std::uint32_t index) {
    return !mask || (*mask)[index] != 0;
}

} // namespace

struct TrackIndex::Word {
    std::string lowered;
    std::string pattern; // for LIKE, with '\' as escape
    bool plain = false;
};

// One mask per condition; a missing mask is no condition.
struct TrackIndex::Conditions {
    Mask text;     // by slot
    Mask platform; // by platform id
    Mask format;   // by format id
    Mask folder;   // by folder id

    bool hold(std::uint32_t slot, const Row& row) const {
        return allows(text, slot) && allows(platform, row.platform) && allows(format, row.format) &&
               allows(folder, row.folder);
    }
};

std::uint32_t TrackIndex::Values::id(std::string_view value) {
    if (const auto found = ids.find(value); found != ids.end()) {
        return found->second;
    }
    const auto id = static_cast<std::uint32_t>(texts.size());
    ids.emplace(value, id);
    texts.emplace_back(value);
    return id;
}

void TrackIndex::clear() {
    *this = TrackIndex();
}

void TrackIndex::load(sqlite3* db) {
    clear();
    // Read in table order and sorted here: walking the order index visits the rows at random, several
    // times slower.
    Statement select(db, indexColumns);
    while (select.step()) {
        order_.push_back(add(select));
    }
    std::sort(order_.begin(), order_.end(), [this](std::uint32_t a, std::uint32_t b) { return before(a, b); });
    relayout();
}

void TrackIndex::refresh(sqlite3* db, const std::vector<std::string>& refs) {
    std::vector<std::uint8_t> gone(rows_.size());
    for (const std::string& ref : refs) {
        if (const auto found = slots_.find(ref); found != slots_.end()) {
            gone[found->second] = 1;
        }
    }
    std::erase_if(order_, [&](std::uint32_t slot) { return gone[slot] != 0; });
    for (std::uint32_t slot = 0; slot < gone.size(); ++slot) {
        if (gone[slot] != 0) {
            Row& row = rows_[slot];
            deadText_ += row.size + 1;
            slots_.erase(slots_.find(*row.ref));
            row = Row();
            freeSlots_.push_back(slot);
        }
    }

    std::vector<std::string> distinct = refs;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    Statement select(db, std::string(indexColumns) + " WHERE ref = ?");
    std::vector<std::uint32_t> added;
    for (const std::string& ref : distinct) {
        select.bindText(1, ref);
        if (select.step()) {
            added.push_back(add(select));
        }
        select.reset();
    }
    const auto less = [this](std::uint32_t a, std::uint32_t b) { return before(a, b); };
    std::sort(added.begin(), added.end(), less);
    const auto kept = static_cast<std::ptrdiff_t>(order_.size());
    order_.insert(order_.end(), added.begin(), added.end());
    std::inplace_merge(order_.begin(), order_.begin() + kept, order_.end(), less);

    if (deadText_ > text_.size() / 2) {
        relayout();
    }
}

std::uint32_t TrackIndex::add(const Statement& select) {
    std::uint32_t slot = 0;
    if (freeSlots_.empty()) {
        slot = static_cast<std::uint32_t>(rows_.size());
        rows_.emplace_back();
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    }
    Row& row = rows_[slot];
    row.ref = &slots_.insert_or_assign(select.text(0), slot).first->first;

    const std::string_view name = select.view(1);
    const std::string_view title = select.view(5);
    const std::string_view author = select.view(6);
    row.plain = isPlain(title) && isPlain(author) && isPlain(name);
    row.text = static_cast<std::uint32_t>(text_.size());
    row.titleSize = static_cast<std::uint32_t>(title.size());
    row.authorSize = static_cast<std::uint32_t>(author.size());
    row.size = static_cast<std::uint32_t>(title.size() + author.size() + name.size() + 2);
    // A word never holds a line feed, so it cannot match across two fields or two rows.
    for (const std::string_view field : {title, author, name}) {
        text_ += field;
        text_ += '\n';
    }
    std::transform(text_.begin() + row.text, text_.end(), text_.begin() + row.text, lowerAscii);
    textOwners_.emplace_back(row.text, slot);

    const std::string_view folder = select.view(2);
    if (const auto found = folderIds_.find(folder); found != folderIds_.end()) {
        row.folder = found->second;
    } else {
        row.folder = static_cast<std::uint32_t>(folderList_.size());
        folderIds_.emplace(folder, row.folder);
        folderList_.push_back({std::string(folder), lowered(folder), isPlain(folder)});
    }
    row.platform = platforms_.id(select.view(3));
    row.format = formats_.id(select.view(4));
    return slot;
}

bool TrackIndex::before(std::uint32_t a, std::uint32_t b) const {
    const Row& x = rows_[a];
    const Row& y = rows_[b];
    if (x.folder != y.folder) {
        const int folders = folderList_[x.folder].lowered.compare(folderList_[y.folder].lowered);
        if (folders != 0) {
            return folders < 0;
        }
    }
    const int names = name(x).compare(name(y));
    if (names != 0) {
        return names < 0;
    }
    return *x.ref < *y.ref;
}

std::string_view TrackIndex::name(const Row& row) const {
    const std::size_t start = row.text + row.titleSize + 1 + row.authorSize + 1;
    return std::string_view(text_).substr(start, row.size - row.titleSize - row.authorSize - 2);
}

void TrackIndex::relayout() {
    std::vector<Row> rows(order_.size());
    std::vector<std::uint32_t> moved(rows_.size());
    std::string text;
    text.reserve(text_.size() - deadText_);
    textOwners_.clear();
    for (std::uint32_t slot = 0; slot < order_.size(); ++slot) {
        Row& row = rows[slot];
        row = rows_[order_[slot]];
        moved[order_[slot]] = slot;
        text.append(text_, row.text, row.size + 1);
        row.text = static_cast<std::uint32_t>(text.size() - row.size - 1);
        textOwners_.emplace_back(row.text, slot);
        order_[slot] = slot;
    }
    for (auto& entry : slots_) {
        entry.second = moved[entry.second];
    }
    rows_ = std::move(rows);
    freeSlots_.clear();
    text_ = std::move(text);
    deadText_ = 0;
}

Mask TrackIndex::textMatches(std::string_view words) const {
    constexpr std::string_view whiteSpace = " \t\n\v\f\r";
    Mask all;
    std::size_t start = words.find_first_not_of(whiteSpace);
    while (start != std::string_view::npos) {
        const std::size_t end = words.find_first_of(whiteSpace, start);
        const std::string_view text = words.substr(start, end - start);
        Word word{lowered(text), "%", isPlain(text)};
        for (char c : text) {
            if (c == '%' || c == '_' || c == '\\') {
                word.pattern += '\\';
            }
            word.pattern += c;
        }
        word.pattern += '%';
        std::vector<std::uint8_t> found(rows_.size());
        markWord(word, found);
        if (!all) {
            all = std::move(found);
        } else {
            for (std::size_t slot = 0; slot < found.size(); ++slot) {
                (*all)[slot] &= found[slot];
            }
        }
        start = words.find_first_not_of(whiteSpace, end);
    }
    return all;
}

void TrackIndex::markWord(const Word& word, std::vector<std::uint8_t>& found) const {
    std::vector<std::uint8_t> inFolder(folderList_.size());
    for (std::size_t id = 0; id < folderList_.size(); ++id) {
        const Folder& folder = folderList_[id];
        inFolder[id] = word.plain && folder.plain ? folder.lowered.find(word.lowered) != std::string::npos
                                                  : likes(word.pattern, folder.text);
    }
    for (const std::uint32_t slot : order_) {
        found[slot] = inFolder[rows_[slot].folder];
    }

    if (word.plain) {
        // One pass over all the texts; after a hit the search goes on at the next row.
        const char* base = text_.data();
        const char* end = base + text_.size();
        const char* at = base;
        std::size_t owner = 0;
        while ((at = findWord(at, end, word.lowered)) != end) {
            const auto offset = static_cast<std::size_t>(at - base);
            while (owner + 1 < textOwners_.size() && textOwners_[owner + 1].first <= offset) {
                ++owner;
            }
            const auto [start, slot] = textOwners_[owner];
            const Row& row = rows_[slot];
            if (row.ref != nullptr && row.text == start && row.plain) {
                found[slot] = 1;
            }
            at = owner + 1 < textOwners_.size() ? base + textOwners_[owner + 1].first : end;
        }
    }
    for (const std::uint32_t slot : order_) {
        const Row& row = rows_[slot];
        if (found[slot] != 0 || (word.plain && row.plain)) {
            continue;
        }
        const std::string_view text = std::string_view(text_).substr(row.text, row.size);
        found[slot] = likes(word.pattern, text.substr(0, row.titleSize)) ||
                      likes(word.pattern, text.substr(row.titleSize + 1, row.authorSize)) ||
                      likes(word.pattern, name(row));
    }
}

std::vector<std::uint8_t> TrackIndex::inFolder(const std::string& folder, bool recursive) const {
    const std::string first = folder + "/";
    const std::string past = folder + "0"; // "0" follows "/" in byte order
    std::vector<std::uint8_t> mask(folderList_.size());
    for (std::size_t id = 0; id < folderList_.size(); ++id) {
        const std::string& text = folderList_[id].text;
        mask[id] = text == folder || (recursive && text >= first && text < past);
    }
    return mask;
}

std::vector<std::uint8_t> TrackIndex::below(const std::string& folder) const {
    const std::string first = folder + "/";
    const std::string past = folder + "0";
    std::vector<std::uint8_t> mask(folderList_.size());
    for (std::size_t id = 0; id < folderList_.size(); ++id) {
        const std::string& text = folderList_[id].text;
        mask[id] = folder.empty() ? !text.empty() : text >= first && text < past;
    }
    return mask;
}

namespace {

template <typename Values> Mask chosen(const Values& values, const std::vector<std::string>& wanted) {
    if (wanted.empty()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> mask(values.texts.size());
    for (const std::string& value : wanted) {
        if (const auto found = values.ids.find(value); found != values.ids.end()) {
            mask[found->second] = 1;
        }
    }
    return mask;
}

std::vector<LibraryFacet> counted(const std::vector<std::string>& values, const std::vector<std::int32_t>& counts) {
    std::vector<LibraryFacet> facets;
    for (std::size_t id = 0; id < values.size(); ++id) {
        if (counts[id] > 0) {
            facets.push_back({values[id], counts[id]});
        }
    }
    return facets;
}

} // namespace

std::int32_t TrackIndex::page(const LibraryQuery& query, std::vector<std::string>& refs) const {
    Conditions conditions;
    conditions.text = textMatches(query.text);
    conditions.platform = chosen(platforms_, query.platforms);
    conditions.format = chosen(formats_, query.formats);
    if (!query.recursive || !query.folder.empty()) {
        conditions.folder = inFolder(query.folder, query.recursive);
    }
    const std::int64_t first = std::max(query.offset, 0);
    const std::int64_t past = first + std::max(query.limit, 0);
    std::int64_t total = 0;
    for (const std::uint32_t slot : order_) {
        if (conditions.hold(slot, rows_[slot])) {
            if (total >= first && total < past) {
                refs.push_back(*rows_[slot].ref);
            }
            ++total;
        }
    }
    return static_cast<std::int32_t>(total);
}

LibraryFacetCounts TrackIndex::facets(const LibraryQuery& query) const {
    // The words are matched once for both lists.
    Conditions shared;
    shared.text = textMatches(query.text);
    if (!query.recursive || !query.folder.empty()) {
        shared.folder = inFolder(query.folder, query.recursive);
    }
    const Mask platforms = chosen(platforms_, query.platforms);
    const Mask formats = chosen(formats_, query.formats);
    std::vector<std::int32_t> platformCounts(platforms_.texts.size());
    std::vector<std::int32_t> formatCounts(formats_.texts.size());
    for (const std::uint32_t slot : order_) {
        const Row& row = rows_[slot];
        if (!shared.hold(slot, row)) {
            continue;
        }
        if (allows(formats, row.format)) {
            ++platformCounts[row.platform];
        }
        if (allows(platforms, row.platform)) {
            ++formatCounts[row.format];
        }
    }
    LibraryFacetCounts counts;
    counts.platforms = counted(platforms_.texts, platformCounts);
    std::sort(counts.platforms.begin(), counts.platforms.end(), countedOrder);
    counts.formats = counted(formats_.texts, formatCounts);
    std::sort(counts.formats.begin(), counts.formats.end(), caseFoldedOrder);
    return counts;
}

std::vector<LibraryFacet> TrackIndex::folders(const LibraryQuery& query) const {
    Conditions conditions;
    conditions.text = textMatches(query.text);
    conditions.platform = chosen(platforms_, query.platforms);
    conditions.format = chosen(formats_, query.formats);
    conditions.folder = below(query.folder);
    std::vector<std::int32_t> counts(folderList_.size());
    for (const std::uint32_t slot : order_) {
        if (conditions.hold(slot, rows_[slot])) {
            ++counts[rows_[slot].folder];
        }
    }
    std::vector<LibraryFacet> below;
    for (std::size_t id = 0; id < folderList_.size(); ++id) {
        if (counts[id] > 0) {
            below.push_back({folderList_[id].text, counts[id]});
        }
    }
    return childFolders(query.folder, below);
}

} // namespace qz
