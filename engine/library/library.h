/* The media library's C interface, exported by libquaverlark.so. Texts are NUL-terminated UTF-8 and
 * NULL reads as the empty text. A returned text belongs to the handle and stays valid until the same
 * function is called again on it (the last error: until the next failure) or the handle is closed.
 * Failures return -1, NULL or an empty result and leave their message in qz_library_last_error.
 * Calls on one handle must not overlap. */
#pragma once

#include <stdint.h>

#if defined(__GNUC__)
#define QZ_LIBRARY_API __attribute__((visibility("default")))
#else
#define QZ_LIBRARY_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LibraryHandle LibraryHandle;

/* Filled by qz_library_scan_status: eight int32 in this order, 32 bytes. */
typedef struct ScanStatusRecord {
    int32_t running;
    int32_t counting; /* still walking the folder tree */
    int32_t total;
    int32_t checked;
    int32_t changed;
    int32_t tracks;
    int32_t removed;  /* by the last scan that ended */
    int32_t hasError; /* 1: the scan's message has just been copied to qz_library_last_error */
} ScanStatusRecord;

QZ_LIBRARY_API LibraryHandle* qz_library_open(const char* path);
/* The database file qz_library_open opens when given no path, so that a failure can name it. The
 * text stays valid until the next call; calls must not overlap. */
QZ_LIBRARY_API const char* qz_library_default_database(void);
QZ_LIBRARY_API void qz_library_close(LibraryHandle* handle);
QZ_LIBRARY_API const char* qz_library_last_error(LibraryHandle* handle);
QZ_LIBRARY_API const char* qz_library_database(LibraryHandle* handle);
QZ_LIBRARY_API const char* qz_library_root(LibraryHandle* handle);
QZ_LIBRARY_API int32_t qz_library_set_root(LibraryHandle* handle, const char* path);

/* The scan runs on a thread of its own; the status never waits for it. */
QZ_LIBRARY_API int32_t qz_library_scan(LibraryHandle* handle);
QZ_LIBRARY_API void qz_library_cancel_scan(LibraryHandle* handle);
QZ_LIBRARY_API void qz_library_scan_status(LibraryHandle* handle, ScanStatusRecord* record);

/* A failing query returns NULL, so that it is never taken for an empty result. */
QZ_LIBRARY_API const char* qz_library_search(LibraryHandle* handle, const char* text, const char* platforms,
                                             const char* formats, const char* folder, int32_t recursive, int32_t offset,
                                             int32_t limit);
QZ_LIBRARY_API const char* qz_library_facets(LibraryHandle* handle, const char* text, const char* platforms,
                                             const char* formats, const char* folder);
QZ_LIBRARY_API const char* qz_library_folders(LibraryHandle* handle, const char* text, const char* platforms,
                                              const char* formats, const char* folder);
QZ_LIBRARY_API const char* qz_library_track(LibraryHandle* handle, const char* ref);

QZ_LIBRARY_API const char* qz_library_playlists(LibraryHandle* handle);
QZ_LIBRARY_API int64_t qz_library_playlist_create(LibraryHandle* handle, const char* name);
QZ_LIBRARY_API int32_t qz_library_playlist_rename(LibraryHandle* handle, int64_t id, const char* name);
QZ_LIBRARY_API int32_t qz_library_playlist_delete(LibraryHandle* handle, int64_t id);
QZ_LIBRARY_API const char* qz_library_playlist_entries(LibraryHandle* handle, int64_t id);
QZ_LIBRARY_API int32_t qz_library_playlist_set_entries(LibraryHandle* handle, int64_t id, const char* entries);
QZ_LIBRARY_API int32_t qz_library_playlist_export(LibraryHandle* handle, int64_t id, const char* path);
QZ_LIBRARY_API const char* qz_library_playlist_import(LibraryHandle* handle, const char* path);
QZ_LIBRARY_API int64_t qz_library_queue(LibraryHandle* handle);

QZ_LIBRARY_API const char* qz_library_setting(LibraryHandle* handle, const char* key);
QZ_LIBRARY_API int32_t qz_library_set_setting(LibraryHandle* handle, const char* key, const char* value);

#ifdef __cplusplus
}
#endif
