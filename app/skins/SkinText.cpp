#include "skins/SkinText.h"

#include "l10n/LocaleFormat.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString separator = u" \u00b7 "_s;

} // namespace

QString addedFilesMessage(const AppLocalizations& texts, int added, int found,
                          const std::vector<PlaylistImport>& imports) {
    QStringList pieces;
    for (const auto& imported : imports)
        pieces.append(importedPlaylistMessage(texts, imported));
    if (found > 0)
        pieces.append(enqueuedMessage(texts, added, found));
    return pieces.join(separator);
}

QString importedPlaylistMessage(const AppLocalizations& texts, const PlaylistImport& imported) {
    return texts.playlistWithTracks(imported.count, imported.missing, imported.name);
}

QString enqueuedMessage(const AppLocalizations& texts, int added, int offered) {
    return added != 0 ? texts.addedToQueue(added) : texts.alreadyQueued(offered);
}

QString createdPlaylistMessage(const AppLocalizations& texts, const QString& playlist, int tracks) {
    if (tracks <= 0)
        return texts.playlistCreated(playlist);
    if (tracks == 1)
        return texts.addedToPlaylist(1, playlist);
    return texts.playlistWithTracks(tracks, 0, playlist);
}

QString addedToPlaylistMessage(const AppLocalizations& texts, const QString& playlist, int added, int offered) {
    return added != 0 ? texts.addedToPlaylist(added, playlist) : texts.alreadyInPlaylist(offered, playlist);
}

QString exportedPlaylistMessage(const AppLocalizations& texts, const QString& path) {
    return texts.playlistSavedIn(baseName(path));
}

QString exportOutcome(const AppLocalizations& texts, bool cancelled, bool finished, const QString& error,
                      const QString& outputPath) {
    if (finished)
        return texts.trackSavedIn(outputPath);
    if (cancelled)
        return texts.exportCancelled();
    return texts.failedBecause(error);
}

QString exportProgress(const AppLocalizations& texts, std::optional<double> totalSeconds, double positionSeconds) {
    if (!totalSeconds)
        return texts.exportProgress(formatClock(positionSeconds));
    return texts.exportProgressOf(formatClock(positionSeconds), formatClock(*totalSeconds));
}

QString trackLocation(const AppLocalizations& texts, const Track& track) {
    const QString place = track.place();
    if (!track.subsong)
        return place;
    const QString subsong = texts.subsongNumber(qint64(*track.subsong) + 1);
    return place.isEmpty() ? subsong : place + separator + subsong;
}

QString tracksLabel(const AppLocalizations& texts, qint64 count) {
    return texts.tracks(count);
}

QString rolandName(const AppLocalizations& texts, const QString& device) {
    return QString(device).replace(u"(experimental)"_s, u"("_s + texts.rolandExperimental() + u")"_s);
}

QString rolandSummary(const AppLocalizations& texts, const std::vector<RolandDevice>& devices,
                      const QString& soundFontPath) {
    QStringList ready;
    for (const auto& device : devices) {
        if (device.available)
            ready.append(rolandName(texts, device.name));
    }
    if (!ready.isEmpty())
        return texts.rolandReady(ready.join(u", "_s));
    if (!soundFontPath.isEmpty())
        return texts.rolandMissingSoundFont(soundFontName(soundFontPath));
    return texts.rolandMissingFm();
}

QString formatClock(double seconds) {
    // Callers pass finite, non-negative values; anything else reads as the start, never as a crash.
    const double clamped = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, 1e12);
    const auto whole = static_cast<qint64>(std::floor(clamped));
    return QString::number(whole / 60) + u':' + QString::number(whole % 60).rightJustified(2, u'0');
}

QString formatCount(const AppLocalizations& texts, qint64 count) {
    return formatInteger(texts.localeName(), count);
}

QString formatMegabytes(const AppLocalizations& texts, qint64 bytes) {
    return texts.megabytes(formatOneDecimal(texts.localeName(), static_cast<double>(bytes) / 1048576.0));
}

QString formatDate(const AppLocalizations& texts, const QString& date) {
    // Qt takes any punctuation between the fields of a date; ISO 8601 writes hyphens.
    const bool hyphens = date.size() >= 10 && date[4] == u'-' && date[7] == u'-';
    const QDateTime moment = hyphens ? QDateTime::fromString(date, Qt::ISODateWithMs) : QDateTime();
    if (!moment.isValid())
        return date;
    // A moment with a zone names the day it falls on in UTC; one without names its own day.
    const QDate day = moment.timeSpec() == Qt::LocalTime ? moment.date() : moment.toUTC().date();
    return formatLongDate(texts.localeName(), day);
}

QString baseName(const QString& path) {
    static const QRegularExpression separators(u"[/\\\\]"_s);
    const QStringList segments = path.split(separators, Qt::SkipEmptyParts);
    return segments.isEmpty() ? path : segments.last();
}

bool looksLikeArchive(const QString& name) {
    static const QStringList archives = {u"lha"_s, u"lzh"_s, u"lzx"_s, u"zip"_s, u"7z"_s, u"rar"_s,
                                         u"tar"_s, u"gz"_s,  u"tgz"_s, u"bz2"_s, u"xz"_s, u"iso"_s};
    const auto dot = name.lastIndexOf(u'.');
    return dot > 0 && archives.contains(name.mid(dot + 1).toLower());
}

QString soundFontName(const QString& path) {
    QString name = baseName(path);
    if (const auto dot = name.lastIndexOf(u'.'); dot > 0)
        name.truncate(dot);
    return name.replace(u'-', u' ').replace(u'_', u' ');
}
