#pragma once

// The engine library's C interface. Texts are NUL-terminated UTF-8; text results belong to the
// handle and stay valid until the same call is made again on it or the handle is destroyed. Calls
// on one handle come from one thread. No exception leaves any of these functions: failures are
// reported through results and qz_engine_last_error.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZ_EXPORT __attribute__((visibility("default")))

typedef struct Engine Engine;

// Playback status; 32 bytes, filled completely by qz_engine_status.
typedef struct QzStatus {
    int32_t state; // 0 no track, 1 playing, 2 paused, 3 ended
    int32_t subsong;
    int32_t subsongCount;
    int32_t reserved; // always 0
    double position;  // seconds heard so far
    double duration;  // seconds, or -1.0 when unknown
} QzStatus;

// Export status; 32 bytes, filled completely by qz_engine_export_status.
typedef struct QzExportStatus {
    int32_t running;   // 1 until the export thread has ended
    int32_t failed;    // ended by a failure other than a cancel
    int32_t cancelled; // ended by a cancel
    int32_t reserved;  // always 0
    double position;   // seconds rendered
    double duration;   // seconds expected, or -1.0 when unknown or no export is held
} QzExportStatus;

QZ_EXPORT Engine* qz_engine_create(int32_t sampleRate);
QZ_EXPORT void qz_engine_destroy(Engine* engine);
QZ_EXPORT const char* qz_engine_last_error(Engine* engine);

QZ_EXPORT int32_t qz_engine_play(Engine* engine, const char* ref);
QZ_EXPORT void qz_engine_stop(Engine* engine);
QZ_EXPORT void qz_engine_set_paused(Engine* engine, int32_t paused);
QZ_EXPORT void qz_engine_seek(Engine* engine, double seconds);
QZ_EXPORT void qz_engine_select_subsong(Engine* engine, int32_t index);
QZ_EXPORT void qz_engine_set_volume(Engine* engine, float volume);
QZ_EXPORT void qz_engine_set_vividtone(Engine* engine, float amount);
QZ_EXPORT void qz_engine_set_channel_muted(Engine* engine, int32_t channel, int32_t muted);
QZ_EXPORT void qz_engine_status(Engine* engine, QzStatus* status);
QZ_EXPORT int32_t qz_engine_scope(Engine* engine, float* frames, int32_t count);

QZ_EXPORT const char* qz_engine_backends(Engine* engine);
QZ_EXPORT const char* qz_engine_roland_devices(Engine* engine);
QZ_EXPORT const char* qz_engine_soundfont(Engine* engine);
QZ_EXPORT const char* qz_engine_collect(Engine* engine, const char* path);
QZ_EXPORT const char* qz_engine_track_info(Engine* engine);

// Stops playback and starts writing the track to a WAV or MP3 file on a thread of its own; any
// earlier export is ended first. 0 once started, -1 on failure. Failures after the start are read
// through the status and qz_engine_export_error, which the status read refreshes.
QZ_EXPORT int32_t qz_engine_export(Engine* engine, const char* ref, int32_t subsong, const char* outPath, float amount,
                                   const int32_t* muted, int32_t mutedCount, const char* title, const char* artist,
                                   const char* album);
QZ_EXPORT void qz_engine_export_status(Engine* engine, QzExportStatus* status);
QZ_EXPORT const char* qz_engine_export_error(Engine* engine);
QZ_EXPORT void qz_engine_export_cancel(Engine* engine);
QZ_EXPORT int32_t qz_can_export_mp3(void);
// 1 when the Roland modules of qz_engine_roland_devices can play once their ROMs are found, else 0.
QZ_EXPORT int32_t qz_can_emulate_roland(void);

QZ_EXPORT void qz_set_uade_data_dir(const char* folder);
QZ_EXPORT void qz_add_roland_rom_dir(const char* folder);
QZ_EXPORT void qz_set_roland_device(const char* name);
QZ_EXPORT void qz_set_soundfont(const char* path);

#ifdef __cplusplus
}
#endif
