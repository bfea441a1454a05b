#pragma once

#include "core/PlaylistImport.h"
#include "core/RolandDevice.h"
#include "core/Track.h"
#include "l10n/AppLocalizations.h"

#include <QString>

#include <optional>
#include <vector>

// The confirmations, counts, clock, sizes, dates and file-name helpers that both skins, the update
// screens and the export tags share, so that each reads the same everywhere. Pure functions: the
// words come from `texts` and its locale, the values from the arguments.

// What adding files did: each imported playlist, then the queue's news when tracks were found; ""
// when there is nothing to report.
QString addedFilesMessage(const AppLocalizations& texts, int added, int found,
                          const std::vector<PlaylistImport>& imports);
QString importedPlaylistMessage(const AppLocalizations& texts, const PlaylistImport& imported);
// Tracks added to the queue, or, when none was new, that the offered ones were already there.
QString enqueuedMessage(const AppLocalizations& texts, int added, int offered);
// A new playlist, worded by the number of tracks handed to it.
QString createdPlaylistMessage(const AppLocalizations& texts, const QString& playlist, int tracks);
QString addedToPlaylistMessage(const AppLocalizations& texts, const QString& playlist, int added, int offered);
QString exportedPlaylistMessage(const AppLocalizations& texts, const QString& path);
// How an export ended; a finished export wins over a cancel that came too late.
QString exportOutcome(const AppLocalizations& texts, bool cancelled, bool finished, const QString& error,
                      const QString& outputPath);
QString exportProgress(const AppLocalizations& texts, std::optional<double> totalSeconds, double positionSeconds);
// Where a track lies, and which subsong it names.
QString trackLocation(const AppLocalizations& texts, const Track& track);
QString tracksLabel(const AppLocalizations& texts, qint64 count);
// A Roland device's name with its "(experimental)" mark translated.
QString rolandName(const AppLocalizations& texts, const QString& device);
// The modules that are ready, or what MIDI files fall back to: the SoundFont at soundFontPath, or FM
// synthesis when the path is empty.
QString rolandSummary(const AppLocalizations& texts, const std::vector<RolandDevice>& devices,
                      const QString& soundFontPath);

// Minutes and two-digit seconds, with no hour field: 3725.4 gives "62:05".
QString formatClock(double seconds);
QString formatCount(const AppLocalizations& texts, qint64 count);
// The size in megabytes with one decimal, in the texts' locale: "1.5 MB", "1,5 Mo".
QString formatMegabytes(const AppLocalizations& texts, qint64 bytes);
// An ISO 8601 date as year, month name and day in the texts' locale; any other text comes back as is.
QString formatDate(const AppLocalizations& texts, const QString& date);

// The last non-empty segment of a path split on "/" and "\"; the path itself when it has none.
QString baseName(const QString& path);
// Whether the name's extension is one of an archive (lha, zip, 7z, tar.gz…), in any case.
bool looksLikeArchive(const QString& name);
// A SoundFont file's display name: "GeneralUser-GS.sf2" shows as "GeneralUser GS".
QString soundFontName(const QString& path);
