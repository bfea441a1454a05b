// A stand-in for libquaverlark.so that exports the engine's and the library's C functions with
// scripted results and records every call, so the application's tests need neither sound nor music
// files. Built three times: complete, without a few exports (QZ_FAKE_PARTIAL) to test the lookups,
// and without only the export the application never binds (QZ_FAKE_NO_DATABASE).
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

// C linkage keeps the names unmangled so that they can be looked up by their plain text, and
// default visibility exports them even if the library is built with hidden symbols.
#define QZ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using nlohmann::json;

// Everything the fake remembers: the scripts by function name, the log of calls and the memory
// behind the pointers it returns.
struct Fake {
    // Only the addresses of the two tokens matter; they serve as the engine and library handles.
    // Being separate members, they let the log show when one kind of handle is passed where the
    // other belongs.
    int engineToken = 0;
    int libraryToken = 0;
    json calls = json::array();
    // A scripted text result per function; none stands for a null pointer. Functions without a
    // script answer the empty text.
    std::map<std::string, std::optional<std::string>> texts;
    // Kept in 64 bits so that large playlist ids fit; functions with a 32-bit result narrow the
    // value when they return it.
    std::map<std::string, std::int64_t> numbers;
    // Raw bytes in the layout that the caller expects, 32 per function.
    std::map<std::string, std::vector<unsigned char>> records;
    std::vector<float> scope;
    // Scripted apart from the samples, so a test can report a frame count that does not match
    // them.
    std::int32_t scopeFrames = 0;
    std::string lastError;
    // Owns the text returned by qzfake_calls, which would otherwise point into a temporary.
    std::string callsText;
};

// Built on first use and kept until the process ends, so the token addresses, and with them the
// handles, stay the same across resets.
Fake& fake() {
    static Fake instance;
    return instance;
}

// Null has to be tested first, as a string cannot be built from a null pointer. It is logged as
// JSON null and so stays distinct from the empty text.
json text(const char* value) {
    return value == nullptr ? json(nullptr) : json(value);
}

// The token comes in by reference because its address is compared; a copy would have another
// address and no handle would match.
json handle(void* value, const int& token) {
    return value == &token ? json("handle") : json("wrong handle");
}
json engine(void* value) {
    return handle(value, fake().engineToken);
}
json library(void* value) {
    return handle(value, fake().libraryToken);
}

// Callers pass a braced list that becomes a JSON array. A function without arguments gives an
// array of one element, its name.
void record(json call) {
    fake().calls.push_back(std::move(call));
}

// Returns a pointer into the stored text, valid until that script is replaced or the fake is
// reset. A function scripted with null returns a null pointer.
const char* textResult(const char* function) {
    auto found = fake().texts.find(function);
    if (found == fake().texts.end()) {
        // The empty text is stored instead of returned as a literal, so the pointer handed out
        // belongs to the map like the others.
        found = fake().texts.emplace(function, std::string()).first;
    }
    return found->second ? found->second->c_str() : nullptr;
}

// A scripted value wins even when it is 0. The fallback is 1 where zero would mean no handle or a
// missing capability, and 0, meaning success, elsewhere.
std::int64_t numberResult(const char* function, std::int64_t fallback = 0) {
    auto found = fake().numbers.find(function);
    return found == fake().numbers.end() ? fallback : found->second;
}

void fillRecord(const char* function, void* out) {
    // Looking up an unscripted function creates an empty entry, which the resize below fills with
    // zeros. The caller's buffer must have room for 32 bytes.
    std::vector<unsigned char>& bytes = fake().records[function];
    bytes.resize(32);
    std::memcpy(out, bytes.data(), 32);
}

} // namespace

// Scripting and inspection, used by the tests only.

QZ_EXPORT void qzfake_reset() {
    // Puts back the unscripted state. The tokens are left alone, so an engine or library opened
    // before the reset keeps a valid handle, but text pointers returned earlier no longer are
    // valid.
    Fake& f = fake();
    f.calls = json::array();
    f.texts.clear();
    f.numbers.clear();
    f.records.clear();
    f.scope.clear();
    f.scopeFrames = 0;
    f.lastError.clear();
}

QZ_EXPORT void qzfake_clear_calls() {
    // Drops the log only; the scripts remain, so a test can script first and then record a single
    // operation.
    fake().calls = json::array();
}

// Every call so far as a JSON array of arrays: the function's name, then its arguments.
QZ_EXPORT const char* qzfake_calls() {
    // Stored in the fake so that the pointer outlives this function. The next call overwrites it,
    // so a caller must copy the text before asking again.
    fake().callsText = fake().calls.dump();
    return fake().callsText.c_str();
}

QZ_EXPORT void qzfake_set_text(const char* function, const char* value) {
    // Null is stored as an entry without a value, which differs from having no entry: the first
    // answers with a null pointer, the second with the empty text.
    fake().texts[function] = value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

QZ_EXPORT void qzfake_set_number(const char* function, std::int64_t value) {
    fake().numbers[function] = value;
}

QZ_EXPORT void qzfake_set_record(const char* function, const void* bytes) {
    const auto* begin = static_cast<const unsigned char*>(bytes);
    // Reads exactly 32 bytes, so the source must be at least that long.
    fake().records[function].assign(begin, begin + 32);
}

QZ_EXPORT void qzfake_set_scope(const float* samples, std::int32_t count, std::int32_t frames) {
    // count is the number of floats, not of frames: 1024 frames of two samples need 2048.
    fake().scope.assign(samples, samples + count);
    fake().scopeFrames = frames;
}

QZ_EXPORT void qzfake_set_error(const char* message) {
    fake().lastError = message;
}

// Overwrites every text handed out so far, as the next call of each function may: a binding that
// kept a pointer instead of copying at once reads the overwritten text.
QZ_EXPORT void qzfake_scribble() {
    // Covers the scripted and default text results, but not the last error or the call log.
    for (auto& [function, value] : fake().texts) {
        if (value) {
            // Keeps each length and changes the characters in place, so old pointers stay readable
            // and show "#####" where "retro" was.
            std::fill(value->begin(), value->end(), '#');
        }
    }
}

// Global setters.

#ifndef QZ_FAKE_PARTIAL
QZ_EXPORT void qz_set_uade_data_dir(const char* path) {
    record({"qz_set_uade_data_dir", text(path)});
}
#endif
// The global setters take no handle, so their log entries hold only the name and the text.
QZ_EXPORT void qz_add_roland_rom_dir(const char* path) {
    record({"qz_add_roland_rom_dir", text(path)});
}
QZ_EXPORT void qz_set_roland_device(const char* name) {
    record({"qz_set_roland_device", text(name)});
}
QZ_EXPORT void qz_set_soundfont(const char* path) {
    record({"qz_set_soundfont", text(path)});
}

// Engine.

QZ_EXPORT void* qz_engine_create(std::int32_t rate) {
    record({"qz_engine_create", rate});
    // Only zero or not zero matters here. Unscripted, the fallback of 1 yields the handle; a
    // scripted 0 simulates an engine that cannot be created.
    return numberResult("qz_engine_create", 1) != 0 ? &fake().engineToken : nullptr;
}

QZ_EXPORT void qz_engine_destroy(void* e) {
    // Nothing is freed, because the handle points into the static fake. A second destroy simply
    // appears as another entry in the log.
    record({"qz_engine_destroy", engine(e)});
}

QZ_EXPORT const char* qz_engine_last_error(void* e) {
    record({"qz_engine_last_error", engine(e)});
    // The engine and the library share this one error text, so a test sets it the same way for
    // both.
    return fake().lastError.c_str();
}

QZ_EXPORT const char* qz_engine_backends(void* e) {
    record({"qz_engine_backends", engine(e)});
    return textResult("qz_engine_backends");
}

QZ_EXPORT const char* qz_engine_collect(void* e, const char* path) {
    record({"qz_engine_collect", engine(e), text(path)});
    return textResult("qz_engine_collect");
}

QZ_EXPORT std::int32_t qz_engine_play(void* e, const char* ref) {
    record({"qz_engine_play", engine(e), text(ref)});
    return static_cast<std::int32_t>(numberResult("qz_engine_play"));
}

QZ_EXPORT void qz_engine_stop(void* e) {
    record({"qz_engine_stop", engine(e)});
}

QZ_EXPORT void qz_engine_set_paused(void* e, std::int32_t paused) {
    record({"qz_engine_set_paused", engine(e), paused});
}

QZ_EXPORT void qz_engine_seek(void* e, double seconds) {
    record({"qz_engine_seek", engine(e), seconds});
}

QZ_EXPORT void qz_engine_select_subsong(void* e, std::int32_t index) {
    record({"qz_engine_select_subsong", engine(e), index});
}

QZ_EXPORT void qz_engine_set_volume(void* e, float volume) {
    // The float widens to a double without change, so a test must compare it with a float literal
    // such as 0.1f.
    record({"qz_engine_set_volume", engine(e), volume});
}

QZ_EXPORT void qz_engine_set_vividtone(void* e, float amount) {
    record({"qz_engine_set_vividtone", engine(e), amount});
}

QZ_EXPORT void qz_engine_set_channel_muted(void* e, std::int32_t channel, std::int32_t muted) {
    record({"qz_engine_set_channel_muted", engine(e), channel, muted});
}

QZ_EXPORT void qz_engine_status(void* e, void* out) {
    record({"qz_engine_status", engine(e)});
    fillRecord("qz_engine_status", out);
}

#ifndef QZ_FAKE_PARTIAL
QZ_EXPORT std::int32_t qz_engine_scope(void* e, float* out, std::int32_t frames) {
    record({"qz_engine_scope", engine(e), frames});
    // Copies no more than the caller's buffer holds, two floats per frame: with 2048 stored
    // samples, 1024 frames copy 2048 floats and 2 frames copy 4. A negative request counts as 0,
    // since converting it to an unsigned size would give a huge number.
    const std::size_t copied =
        std::min<std::size_t>(fake().scope.size(), 2 * static_cast<std::size_t>(std::max(frames, 0)));
    std::copy_n(fake().scope.data(), copied, out);
    // The scripted count is returned whatever was copied, which lets tests try -1 or more frames
    // than were requested.
    return fake().scopeFrames;
}
#endif

QZ_EXPORT const char* qz_engine_track_info(void* e) {
    record({"qz_engine_track_info", engine(e)});
    return textResult("qz_engine_track_info");
}

QZ_EXPORT const char* qz_engine_roland_devices(void* e) {
    record({"qz_engine_roland_devices", engine(e)});
    return textResult("qz_engine_roland_devices");
}

QZ_EXPORT const char* qz_engine_soundfont(void* e) {
    record({"qz_engine_soundfont", engine(e)});
    return textResult("qz_engine_soundfont");
}

QZ_EXPORT std::int32_t qz_can_export_mp3() {
    record({"qz_can_export_mp3"});
    // Unscripted, the capability is reported as present; a test sets 0 to take it away.
    return static_cast<std::int32_t>(numberResult("qz_can_export_mp3", 1));
}

QZ_EXPORT std::int32_t qz_can_emulate_roland() {
    record({"qz_can_emulate_roland"});
    return static_cast<std::int32_t>(numberResult("qz_can_emulate_roland", 1));
}

QZ_EXPORT std::int32_t qz_engine_export(void* e, const char* ref, std::int32_t subsong, const char* path, float amount,
                                        const std::int32_t* muted, std::int32_t count, const char* title,
                                        const char* artist, const char* album) {
    // Keeps a null pointer apart from an empty array, which a count of 0 alone could not show.
    json indices = muted == nullptr ? json(nullptr) : json::array();
    for (std::int32_t i = 0; muted != nullptr && i < count; ++i) {
        // The values are copied during the call, so the log does not depend on how long the caller
        // keeps its array.
        indices.push_back(muted[i]);
    }
    // The indices go in as one nested array at position 6, followed by the count at 7.
    record({"qz_engine_export", engine(e), text(ref), subsong, text(path), amount, indices, count, text(title),
            text(artist), text(album)});
    return static_cast<std::int32_t>(numberResult("qz_engine_export"));
}

QZ_EXPORT void qz_engine_export_status(void* e, void* out) {
    record({"qz_engine_export_status", engine(e)});
    fillRecord("qz_engine_export_status", out);
}

QZ_EXPORT const char* qz_engine_export_error(void* e) {
    record({"qz_engine_export_error", engine(e)});
    // This text is scripted like other text results and is independent of the error that
    // qz_engine_last_error returns.
    return textResult("qz_engine_export_error");
}

QZ_EXPORT void qz_engine_export_cancel(void* e) {
    record({"qz_engine_export_cancel", engine(e)});
}

// Library.

QZ_EXPORT void* qz_library_open(const char* path) {
    // A null path, the request for the default database, is logged as null.
    record({"qz_library_open", text(path)});
    // As with the engine, a scripted 0 gives a null handle.
    return numberResult("qz_library_open", 1) != 0 ? &fake().libraryToken : nullptr;
}

QZ_EXPORT const char* qz_library_default_database() {
    record({"qz_library_default_database"});
    return textResult("qz_library_default_database");
}

QZ_EXPORT void qz_library_close(void* l) {
    // Only logged; the handle would still be recognised afterwards, so a test finds a repeated
    // close by counting entries.
    record({"qz_library_close", library(l)});
}

QZ_EXPORT const char* qz_library_last_error(void* l) {
    record({"qz_library_last_error", library(l)});
    return fake().lastError.c_str();
}

#ifndef QZ_FAKE_NO_DATABASE
QZ_EXPORT const char* qz_library_database(void* l) {
    record({"qz_library_database", library(l)});
    return textResult("qz_library_database");
}
#endif

QZ_EXPORT const char* qz_library_root(void* l) {
    record({"qz_library_root", library(l)});
    return textResult("qz_library_root");
}

QZ_EXPORT std::int32_t qz_library_set_root(void* l, const char* path) {
    record({"qz_library_set_root", library(l), text(path)});
    return static_cast<std::int32_t>(numberResult("qz_library_set_root"));
}

QZ_EXPORT std::int32_t qz_library_scan(void* l) {
    record({"qz_library_scan", library(l)});
    return static_cast<std::int32_t>(numberResult("qz_library_scan"));
}

QZ_EXPORT void qz_library_cancel_scan(void* l) {
    record({"qz_library_cancel_scan", library(l)});
}

QZ_EXPORT void qz_library_scan_status(void* l, void* out) {
    record({"qz_library_scan_status", library(l)});
    // Without a script the caller gets 32 zero bytes, which read as no scan and no error.
    fillRecord("qz_library_scan_status", out);
}

QZ_EXPORT const char* qz_library_search(void* l, const char* query, const char* platforms, const char* formats,
                                        const char* folder, std::int32_t subfolders, std::int32_t offset,
                                        std::int32_t limit) {
    // Paging is logged in the order of the C parameters, offset before limit.
    record({"qz_library_search", library(l), text(query), text(platforms), text(formats), text(folder), subfolders,
            offset, limit});
    return textResult("qz_library_search");
}

QZ_EXPORT const char* qz_library_facets(void* l, const char* query, const char* platforms, const char* formats,
                                        const char* folder) {
    record({"qz_library_facets", library(l), text(query), text(platforms), text(formats), text(folder)});
    return textResult("qz_library_facets");
}

QZ_EXPORT const char* qz_library_folders(void* l, const char* query, const char* platforms, const char* formats,
                                         const char* folder) {
    record({"qz_library_folders", library(l), text(query), text(platforms), text(formats), text(folder)});
    return textResult("qz_library_folders");
}

#ifndef QZ_FAKE_PARTIAL
QZ_EXPORT const char* qz_library_track(void* l, const char* ref) {
    record({"qz_library_track", library(l), text(ref)});
    // The default empty text is the answer for an unknown track, so a test needs a script only for
    // a known one or a failure.
    return textResult("qz_library_track");
}
#endif

QZ_EXPORT const char* qz_library_playlists(void* l) {
    record({"qz_library_playlists", library(l)});
    return textResult("qz_library_playlists");
}

QZ_EXPORT std::int64_t qz_library_playlist_create(void* l, const char* name) {
    record({"qz_library_playlist_create", library(l), text(name)});
    // Returned in full 64 bits, so an id such as 5,000,000,000 passes through unchanged.
    return numberResult("qz_library_playlist_create");
}

QZ_EXPORT std::int32_t qz_library_playlist_rename(void* l, std::int64_t id, const char* name) {
    record({"qz_library_playlist_rename", library(l), id, text(name)});
    return static_cast<std::int32_t>(numberResult("qz_library_playlist_rename"));
}

QZ_EXPORT std::int32_t qz_library_playlist_delete(void* l, std::int64_t id) {
    record({"qz_library_playlist_delete", library(l), id});
    return static_cast<std::int32_t>(numberResult("qz_library_playlist_delete"));
}

QZ_EXPORT const char* qz_library_playlist_entries(void* l, std::int64_t id) {
    record({"qz_library_playlist_entries", library(l), id});
    // Scripts are found by function name alone, so the answer is the same for each playlist id;
    // the id shows only in the log.
    return textResult("qz_library_playlist_entries");
}

QZ_EXPORT std::int32_t qz_library_playlist_set_entries(void* l, std::int64_t id, const char* lines) {
    // The lines are logged as received, so tests can compare the separators exactly.
    record({"qz_library_playlist_set_entries", library(l), id, text(lines)});
    return static_cast<std::int32_t>(numberResult("qz_library_playlist_set_entries"));
}

QZ_EXPORT std::int32_t qz_library_playlist_export(void* l, std::int64_t id, const char* path) {
    record({"qz_library_playlist_export", library(l), id, text(path)});
    return static_cast<std::int32_t>(numberResult("qz_library_playlist_export"));
}

QZ_EXPORT const char* qz_library_playlist_import(void* l, const char* path) {
    record({"qz_library_playlist_import", library(l), text(path)});
    return textResult("qz_library_playlist_import");
}

QZ_EXPORT std::int64_t qz_library_queue(void* l) {
    record({"qz_library_queue", library(l)});
    return numberResult("qz_library_queue");
}

QZ_EXPORT const char* qz_library_setting(void* l, const char* key) {
    record({"qz_library_setting", library(l), text(key)});
    // The key does not select the answer: one scripted text serves all settings.
    return textResult("qz_library_setting");
}

QZ_EXPORT std::int32_t qz_library_set_setting(void* l, const char* key, const char* value) {
    record({"qz_library_set_setting", library(l), text(key), text(value)});
    // Narrowing to 32 bits keeps the small results used here intact: 0 for success and -1 for
    // failure.
    return static_cast<std::int32_t>(numberResult("qz_library_set_setting"));
}
