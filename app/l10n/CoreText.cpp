/*
 * Translates the engine's fixed Italian texts by matching them literally and calling the catalogue
 * method that belongs to each. A text that matches nothing comes back as it was given, so the user
 * still sees something. The tables hold pointers to catalogue methods, not translations: they can
 * be static while the catalogue passed with each call decides the language. The exception overload
 * of coreMessage extracts the text and hands it to the string overload, and channelLabel cuts a
 * name into parts for channelPart.
 */
#include "l10n/CoreText.h"

#include "core/CoreException.h"

#include <QRegularExpression>
#include <QStringList>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

using FixedText = QString (AppLocalizations::*)() const;

// The spaces belong to the separator, so a dot without them does not split a name. Splitting and
// joining share this constant, which keeps a label's shape.
const QString separator = u" \u00b7 "_s;

QString channelPart(const AppLocalizations& texts, const QString& part) {
    // \w of the engine's names is ASCII only; Qt's \w would take any Unicode letter.
    static const QRegularExpression numbered(u"^(Voce|Canale|Onda quadra) ([A-Za-z0-9_]+)$"_s);
    // "Voce 1" gives the word "Voce" and the number "1". The number stays text, so a suffix such
    // as "A_2" is carried over as well.
    if (const auto match = numbered.match(part); match.hasMatch()) {
        const QString word = match.captured(1);
        const QString number = match.captured(2);
        if (word == u"Voce")
            return texts.channelVoice(number);
        if (word == u"Canale")
            return texts.channelMidi(number);
        // The pattern admits three words and two are handled above, so this is "Onda quadra". A
        // word added to the pattern needs a branch before this line.
        return texts.channelSquare(number);
    }
    // Whole parts, compared with case. "Onda" alone ends up here because the pattern above asks
    // for "Onda quadra" followed by a number.
    static const std::pair<QStringView, FixedText> words[] = {
        {u"sinistra", &AppLocalizations::channelLeft},  {u"destra", &AppLocalizations::channelRight},
        {u"batteria", &AppLocalizations::channelDrums}, {u"Onda", &AppLocalizations::channelWave},
        {u"Rumore", &AppLocalizations::channelNoise},   {u"Campioni", &AppLocalizations::channelSamples},
    };
    for (const auto& [word, text] : words) {
        if (part == word)
            return (texts.*text)();
    }
    return part;
}

} // namespace

QString coreMessage(const AppLocalizations& texts, const std::exception& error) {
    // A CoreException is asked for its own message; for other exceptions what() is decoded as
    // UTF-8, which the accented texts below need in order to match.
    if (const auto* core = dynamic_cast<const CoreException*>(&error))
        return coreMessage(texts, core->message());
    return coreMessage(texts, QString::fromUtf8(error.what()));
}

// Goes from the special to the general: a prefix, two patterns that capture a library's name, then
// whole texts. The prefix test drops the details that follow it.
QString coreMessage(const AppLocalizations& texts, const QString& error) {
    // The engine follows this one with the backends it tried and why each failed.
    if (error.startsWith(u"nessun backend è riuscito ad aprire il file"))
        return texts.coreUnsupportedFile();
    // A system library that a backend opens when first needed: missing, or without a function.
    static const QRegularExpression lacks(u"^(\\S+) non disponibile: manca (\\S+)$"_s);
    // Has to run before the next pattern, which fits the same texts: "libx non disponibile: manca
    // f" would otherwise be reported as unavailable with "manca f" as an untranslated reason.
    if (const auto match = lacks.match(error); match.hasMatch())
        return texts.coreSystemLibraryLacks(match.captured(1), match.captured(2));
    // The reason may span several lines. Without the dot option, ".+" would stop at the first line
    // break and the message would stay in Italian.
    static const QRegularExpression unavailable(u"^(\\S+) non disponibile: (.+)$"_s,
                                                QRegularExpression::DotMatchesEverythingOption);
    if (const auto match = unavailable.match(error); match.hasMatch())
        return texts.coreSystemLibraryUnavailable(match.captured(1), match.captured(2));
    // These must equal the engine's wording to the character. If a text changes there and not
    // here, it falls through and is shown untranslated.
    static const std::pair<QStringView, FixedText> exact[] = {
        // What the engine says when no backend claims the file at all.
        {u"formato non riconosciuto", &AppLocalizations::coreUnsupportedFile},
        {u"impossibile aprire il dispositivo audio", &AppLocalizations::coreNoAudioDevice},
        {u"impossibile aprire il database della libreria", &AppLocalizations::coreNoLibraryDatabase},
        {u"l'emulatore PlayStation si è interrotto", &AppLocalizations::corePlayStationStopped},
        {u"l'emulatore PlayStation non risponde", &AppLocalizations::corePlayStationNotResponding},
        {u"impossibile avviare l'emulatore PlayStation", &AppLocalizations::corePlayStationNotStarted},
        {u"file compresso che si espande oltre 256 MiB", &AppLocalizations::coreUnpacksTooLarge},
        {u"archivio troppo grande da estrarre (oltre 256 MiB per file o 1 GiB in tutto)",
         &AppLocalizations::coreArchiveTooLarge},
        {u"brano troppo lungo da esportare (oltre 24 ore)", &AppLocalizations::coreExportTooLong},
        {u"brano troppo lungo per un file WAV (oltre 4 GiB): esportalo in MP3",
         &AppLocalizations::coreExportWavTooLarge},
        // SQLite's own texts behind the library's prefix.
        {u"database della libreria: database disk image is malformed", &AppLocalizations::coreLibraryDamaged},
        {u"database della libreria: file is not a database", &AppLocalizations::coreLibraryDamaged},
        {u"database della libreria: attempt to write a readonly database", &AppLocalizations::coreLibraryReadOnly},
    };
    for (const auto& [text, key] : exact) {
        if (error == text)
            return (texts.*key)();
    }
    return error;
}

QString channelLabel(const AppLocalizations& texts, const QString& name) {
    QStringList parts = name.split(separator);
    // The loop variable is a reference, so the mapped part replaces the old one in the list. In
    // "Voce 1 · sinistra" the parts "Voce 1" and "sinistra" are mapped separately; a name without
    // a separator is a single part.
    for (auto& part : parts)
        part = channelPart(texts, part);
    return parts.join(separator);
}

QString backendDescription(const AppLocalizations& texts, const Backend& backend) {
    // Keyed by the backend's name rather than by its Italian description, so rewording a
    // description does not break the lookup. A backend without a row shows its own description.
    static const std::pair<QStringView, FixedText> descriptions[] = {
        {u"2sf", &AppLocalizations::backend2sf},
        {u"88emu", &AppLocalizations::backend88emu},
        {u"adlmidi", &AppLocalizations::backendAdlmidi},
        {u"adplug", &AppLocalizations::backendAdplug},
        {u"atariaudio", &AppLocalizations::backendAtariaudio},
        {u"ffmpeg", &AppLocalizations::backendFfmpeg},
        {u"fluidsynth", &AppLocalizations::backendFluidsynth},
        {u"fmplayer", &AppLocalizations::backendFmplayer},
        {u"gme", &AppLocalizations::backendGme},
        {u"gsf", &AppLocalizations::backendGsf},
        {u"mdx", &AppLocalizations::backendMdx},
        {u"miniaudio", &AppLocalizations::backendMiniaudio},
        {u"openmpt", &AppLocalizations::backendOpenmpt},
        {u"psf", &AppLocalizations::backendPsf},
        {u"psf2", &AppLocalizations::backendPsf2},
        {u"qsf", &AppLocalizations::backendQsf},
        {u"s98", &AppLocalizations::backendS98},
        {u"sid", &AppLocalizations::backendSid},
        {u"ssf", &AppLocalizations::backendSsf},
        {u"uade", &AppLocalizations::backendUade},
        {u"usf", &AppLocalizations::backendUsf},
        {u"vgmstream", &AppLocalizations::backendVgmstream},
        {u"xa", &AppLocalizations::backendXa},
        {u"zxtune", &AppLocalizations::backendZxtune},
    };
    for (const auto& [name, text] : descriptions) {
        if (backend.name == name)
            return (texts.*text)();
    }
    return backend.description;
}

QString platformLabel(const AppLocalizations& texts, const QString& id, const QString& name) {
    // The decision rests on the id; the name is just the fallback for the other platforms.
    if (id == u"audio")
        return texts.platformAudio();
    if (id == u"atari8")
        return texts.platformAtari8();
    return name;
}
