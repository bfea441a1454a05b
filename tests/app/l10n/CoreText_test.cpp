/*
 * Checks that the Italian texts the engine produces come out in the interface's language. Each
 * test looks up a catalogue by language code, passes an engine text through channelLabel,
 * coreMessage, backendDescription or platformLabel, and compares the result with the exact wording
 * expected. The same rule runs through the tests: a text that is known is translated, and one that
 * isn't comes back exactly as given.
 */
#include "app/l10n/Catalogues.h"
#include "core/CoreException.h"
#include "l10n/CoreText.h"
#include "l10n/LocaleChoice.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The engine's Italian texts as each language shows them; names from the file stay as they are.
TEST(CoreText, EngineTextsInEachLanguage) {
    struct Case {
        QString language;
        QString voice, drums, side, square, unsupported;
    };
    const Case cases[] = {
        {u"de"_s, u"Stimme 3"_s, u"Kanal 10 · Drums"_s, u"Stimme 2 · rechts"_s, u"Rechteck 1"_s,
         u"unbekanntes Format"_s},
        {u"en"_s, u"Voice 3"_s, u"Channel 10 · drums"_s, u"Voice 2 · right"_s, u"Square 1"_s, u"unrecognized format"_s},
        {u"es"_s, u"Voz 3"_s, u"Canal 10 · batería"_s, u"Voz 2 · derecha"_s, u"Cuadrada 1"_s,
         u"formato no reconocido"_s},
        {u"fr"_s, u"Voix 3"_s, u"Canal 10 · batterie"_s, u"Voix 2 · droite"_s, u"Carré 1"_s, u"format non reconnu"_s},
        {u"it"_s, u"Voce 3"_s, u"Canale 10 · batteria"_s, u"Voce 2 · destra"_s, u"Onda quadra 1"_s,
         u"formato non riconosciuto"_s},
        {u"ja"_s, u"ボイス3"_s, u"チャンネル10 · ドラム"_s, u"ボイス2 · 右"_s, u"矩形波1"_s,
         u"認識できないフォーマット"_s},
        {u"pt"_s, u"Voz 3"_s, u"Canal 10 · bateria"_s, u"Voz 2 · direita"_s, u"Quadrada 1"_s,
         u"formato não reconhecido"_s},
        {u"zh"_s, u"声部 3"_s, u"通道 10 · 鼓"_s, u"声部 2 · 右"_s, u"方波 1"_s, u"无法识别的格式"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        const auto texts = catalogue(c.language);
        // The number is carried over and only the word around it changes, with spacing left to the
        // language: Voce 3 becomes Voice 3 in English but ボイス3, without a space, in Japanese.
        EXPECT_EQ(channelLabel(*texts, u"Voce 3"_s), c.voice);
        // A label is split at the middle dot and each part translated: Canale 10 gives Channel 10,
        // batteria gives drums, and the dot stays between them.
        EXPECT_EQ(channelLabel(*texts, u"Canale 10 · batteria"_s), c.drums);
        EXPECT_EQ(channelLabel(*texts, u"Voce 2 · destra"_s), c.side);
        EXPECT_EQ(channelLabel(*texts, u"Onda quadra 1"_s), c.square);
        // Holding the separator isn't enough to be changed: neither Lead nor Bass 2 is a part the
        // mapping knows, so both halves return as given in every language.
        EXPECT_EQ(channelLabel(*texts, u"Lead · Bass 2"_s), u"Lead · Bass 2"_s);
        // Whether some backend claimed the file and refused it, or none claimed it at all.
        EXPECT_EQ(coreMessage(*texts, CoreException(u"nessun backend è riuscito ad aprire il file:\n- sid: no"_s)),
                  c.unsupported);
        EXPECT_EQ(coreMessage(*texts, CoreException(u"formato non riconosciuto"_s)), c.unsupported);
        EXPECT_EQ(coreMessage(*texts, CoreException(u"disco pieno"_s)), u"disco pieno"_s);
    }
}

// The engine's messages for what it refuses to unpack, extract or export, and SQLite's texts for a
// damaged or read-only library database: English as written, and each other language its own.
TEST(CoreText, BoundAndDatabaseMessagesAreTranslated) {
    // Engine text first, English sentence second. SQLite's two reasons for a damaged file,
    // malformed and not a database, share one sentence, so the mapping isn't one to one.
    const std::pair<QString, QString> english[] = {
        {u"file compresso che si espande oltre 256 MiB"_s, u"compressed file that unpacks to over 256 MiB"_s},
        {u"archivio troppo grande da estrarre (oltre 256 MiB per file o 1 GiB in tutto)"_s,
         u"archive too large to unpack (over 256 MiB a file or 1 GiB in all)"_s},
        {u"brano troppo lungo da esportare (oltre 24 ore)"_s, u"track too long to export (over 24 hours)"_s},
        {u"brano troppo lungo per un file WAV (oltre 4 GiB): esportalo in MP3"_s,
         u"track too long for a WAV file (over 4 GiB): export it as MP3"_s},
        {u"database della libreria: database disk image is malformed"_s, u"the library database is damaged"_s},
        {u"database della libreria: file is not a database"_s, u"the library database is damaged"_s},
        {u"database della libreria: attempt to write a readonly database"_s,
         u"the library database is read-only: changes aren't saved"_s},
    };
    const auto en = catalogue(u"en"_s);
    for (const auto& [engine, shown] : english) {
        EXPECT_EQ(coreMessage(*en, CoreException(engine)), shown);
        // Italian is in this list too: its sentence has to differ from the English one, and for
        // the database texts it must also lose the engine's prefix, so passing the engine's text
        // straight through wouldn't satisfy both checks.
        for (const QString language : {u"de"_s, u"es"_s, u"fr"_s, u"it"_s, u"ja"_s, u"pt"_s, u"zh"_s}) {
            const QString translated = coreMessage(*catalogue(language), CoreException(engine));
            EXPECT_NE(translated, shown) << language.toStdString() << ": " << engine.toStdString();
            EXPECT_FALSE(translated.startsWith(u"database della libreria: "_s)) << language.toStdString();
        }
    }
    // Only known SQLite reasons are mapped. Disk I/O error isn't one of them, so the text returns
    // whole, prefix included, and the reason stays readable.
    EXPECT_EQ(coreMessage(*en, CoreException(u"database della libreria: disk I/O error"_s)),
              u"database della libreria: disk I/O error"_s);
}

// The label is cut at the separator, each part is matched on its own, and the parts are joined
// again with the same separator. English alone is enough to tell a mapped part from an untouched
// one.
TEST(CoreText, ChannelNamesMapPartByPart) {
    const auto en = catalogue(u"en"_s);
    struct Case {
        QString name, expected;
    };
    // Besides numbers, a voice can carry a name such as A_2, which is kept as it stands: Voce A_2
    // gives Voice A_2. Voce è shows the limit, as the accented letter isn't accepted there and the
    // part is left alone.
    const Case cases[] = {
        {u"Voce 1 · sinistra"_s, u"Voice 1 · left"_s},
        {u"Onda"_s, u"Wave"_s},
        {u"Rumore"_s, u"Noise"_s},
        {u"Campioni"_s, u"Samples"_s},
        {u"Voce A_2"_s, u"Voice A_2"_s},
        // The expression needs a number, the exact case and the whole part.
        {u"Voce"_s, u"Voce"_s},
        {u"voce 1"_s, u"voce 1"_s},
        {u"Voce 1 extra"_s, u"Voce 1 extra"_s},
        {u"Voce è"_s, u"Voce è"_s},
        {u"destra "_s, u"destra "_s},
        // Empty parts are kept, so the separators stay where they were.
        {u"Voce 1 ·  · destra"_s, u"Voice 1 ·  · right"_s},
        {u" · "_s, u" · "_s},
        {u""_s, u""_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(channelLabel(*en, c.name), c.expected) << c.name.toStdString();
}

// The device, database and unclaimed-file texts must match whole, while the one saying that no
// backend could open the file matches by its beginning. Exceptions and plain strings go through
// the same rules.
TEST(CoreText, MessagesMapByPrefixOrExactText) {
    const auto en = catalogue(u"en"_s);
    EXPECT_EQ(coreMessage(*en, CoreException(u"impossibile aprire il dispositivo audio"_s)),
              u"couldn't open the audio device"_s);
    EXPECT_EQ(coreMessage(*en, CoreException(u"impossibile aprire il dispositivo audio: ALSA"_s)),
              u"impossibile aprire il dispositivo audio: ALSA"_s);
    EXPECT_EQ(coreMessage(*en, CoreException(u"impossibile aprire il database della libreria"_s)),
              u"couldn't open the library database"_s);
    // Any other failure is read through its own text, and still mapped.
    EXPECT_EQ(coreMessage(*en, std::runtime_error("impossibile aprire il database della libreria")),
              u"couldn't open the library database"_s);
    // The beginning alone, without the colon and the list of backends that the first test adds to
    // it, is enough for a match.
    EXPECT_EQ(coreMessage(*en, u"nessun backend è riuscito ad aprire il file"_s), u"unrecognized format"_s);
    EXPECT_EQ(coreMessage(*en, u"Nessun backend è riuscito ad aprire il file"_s),
              u"Nessun backend è riuscito ad aprire il file"_s);
    // The unclaimed file's text is matched whole, not as a prefix.
    EXPECT_EQ(coreMessage(*en, u"formato non riconosciuto: x"_s), u"formato non riconosciuto: x"_s);
    // A null text is accepted and gives an empty one back.
    EXPECT_EQ(coreMessage(*en, QString()), QString());
}

// The PlayStation backend's failures, from the process that runs its emulator.
TEST(CoreText, PlayStationEmulatorFailuresInEachLanguage) {
    struct Case {
        QString language;
        QString stopped, silent, notStarted;
    };
    const Case cases[] = {
        {u"de"_s, u"der PlayStation-Emulator wurde unerwartet beendet"_s, u"der PlayStation-Emulator antwortet nicht"_s,
         u"der PlayStation-Emulator ließ sich nicht starten"_s},
        {u"en"_s, u"the PlayStation emulator stopped unexpectedly"_s, u"the PlayStation emulator isn't responding"_s,
         u"couldn't start the PlayStation emulator"_s},
        {u"es"_s, u"el emulador de PlayStation se detuvo inesperadamente"_s,
         u"el emulador de PlayStation no responde"_s, u"no se pudo iniciar el emulador de PlayStation"_s},
        {u"fr"_s, u"l’émulateur PlayStation s’est arrêté de façon inattendue"_s,
         u"l’émulateur PlayStation ne répond pas"_s, u"impossible de démarrer l’émulateur PlayStation"_s},
        {u"it"_s, u"l’emulatore PlayStation si è interrotto"_s, u"l’emulatore PlayStation non risponde"_s,
         u"impossibile avviare l’emulatore PlayStation"_s},
        {u"ja"_s, u"PlayStationエミュレーターが予期せず終了しました"_s, u"PlayStationエミュレーターが応答しません"_s,
         u"PlayStationエミュレーターを起動できませんでした"_s},
        {u"pt"_s, u"o emulador de PlayStation parou inesperadamente"_s, u"o emulador de PlayStation não responde"_s,
         u"não foi possível iniciar o emulador de PlayStation"_s},
        {u"zh"_s, u"PlayStation 模拟器意外停止"_s, u"PlayStation 模拟器没有响应"_s, u"无法启动 PlayStation 模拟器"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        const auto texts = catalogue(c.language);
        // The engine writes a straight apostrophe while the Italian catalogue uses the typographic
        // one, so even Italian goes through the mapping: l'emulatore comes back as l’emulatore.
        EXPECT_EQ(coreMessage(*texts, CoreException(u"l'emulatore PlayStation si è interrotto"_s)), c.stopped);
        EXPECT_EQ(coreMessage(*texts, CoreException(u"l'emulatore PlayStation non risponde"_s)), c.silent);
        EXPECT_EQ(coreMessage(*texts, CoreException(u"impossibile avviare l'emulatore PlayStation"_s)), c.notStarted);
    }
}

// A system library a backend opens when first needed, missing or without a function: the library's
// name and the system's reason go into each language's sentence as they are.
TEST(CoreText, UnavailableSystemLibrariesInEachLanguage) {
    const QString reason = u"libmgba.so.0.10: cannot open shared object file: No such file or directory"_s;
    struct Case {
        QString language;
        QString missing, lacking;
    };
    const Case cases[] = {
        {u"de"_s, u"mGBA ist nicht verfügbar: "_s + reason,
         u"FluidSynth ist nicht verfügbar: die Funktion new_fluid_synth fehlt"_s},
        {u"en"_s, u"mGBA isn't available: "_s + reason,
         u"FluidSynth isn't available: its function new_fluid_synth is missing"_s},
        {u"es"_s, u"mGBA no está disponible: "_s + reason,
         u"FluidSynth no está disponible: falta su función new_fluid_synth"_s},
        {u"fr"_s, u"mGBA n’est pas disponible\u00a0: "_s + reason,
         u"FluidSynth n’est pas disponible\u00a0: la fonction new_fluid_synth manque"_s},
        {u"it"_s, u"mGBA non disponibile: "_s + reason,
         u"FluidSynth non disponibile: manca la funzione new_fluid_synth"_s},
        {u"ja"_s, u"mGBAを利用できません："_s + reason,
         u"FluidSynthを利用できません：関数new_fluid_synthがありません"_s},
        {u"pt"_s, u"mGBA não está disponível: "_s + reason,
         u"FluidSynth não está disponível: falta a função new_fluid_synth"_s},
        {u"zh"_s, u"mGBA 不可用："_s + reason, u"FluidSynth 不可用：缺少函数 new_fluid_synth"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        const auto texts = catalogue(c.language);
        EXPECT_EQ(coreMessage(*texts, std::runtime_error("mGBA non disponibile: " + reason.toStdString())), c.missing);
        // The word manca followed by a name selects the sentence about an absent function, and
        // new_fluid_synth moves to where each language needs it: last in Spanish, before the verb
        // in German.
        EXPECT_EQ(coreMessage(*texts, CoreException(u"FluidSynth non disponibile: manca new_fluid_synth"_s)),
                  c.lacking);
    }
    // The four texts below must come back unchanged: the first has more than a library's name
    // before the phrase, the second has no colon, and the last two have nothing after it.
    const auto en = catalogue(u"en"_s);
    // Other texts that hold the words: a backend's own failure and the resampler's.
    for (const QString& other :
         {u"adlmidi: banco GENMIDI non disponibile: GENMIDI: banco troncato"_s, u"resampler non disponibile"_s,
          u"FFmpeg non disponibile: "_s, u"FFmpeg non disponibile:"_s})
        EXPECT_EQ(coreMessage(*en, other), other) << other.toStdString();
    // With no name after it, manca isn't the absent-function form, so the word itself is taken as
    // the system's reason.
    EXPECT_EQ(coreMessage(*en, u"SDL non disponibile: manca"_s), u"SDL isn't available: manca"_s);
}

// The lookup key is the backend's or platform's id, and the engine's own description or name
// serves only when the id isn't known.
TEST(CoreText, BackendDescriptionsAndPlatformNames) {
    const auto en = catalogue(u"en"_s);
    // The id miniaudio leads to a text about libsndfile, and the description passed in is dropped:
    // the id alone decides.
    EXPECT_EQ(backendDescription(*en, Backend{u"miniaudio"_s, u"miniaudio: file audio"_s}),
              u"libsndfile: audio files (MP3, FLAC, WAV, Ogg Vorbis)"_s);
    EXPECT_EQ(backendDescription(*en, Backend{u"sid"_s, u"libsidplayfp: Commodore 64"_s}),
              u"libsidplayfp: Commodore 64 (PSID, RSID) with reSIDfp"_s);
    EXPECT_EQ(backendDescription(*catalogue(u"it"_s), Backend{u"uade"_s, u"?"_s}),
              u"UADE: formati Amiga con i replayer originali, emulati"_s);
    // Ids are case-sensitive: SID isn't sid, so the given description is shown.
    EXPECT_EQ(backendDescription(*en, Backend{u"SID"_s, u"descrizione"_s}), u"descrizione"_s);
    EXPECT_EQ(backendDescription(*en, Backend{u"nuovo"_s, u"un backend nuovo"_s}), u"un backend nuovo"_s);

    EXPECT_EQ(platformLabel(*en, u"audio"_s, u"File audio"_s), u"Audio files"_s);
    EXPECT_EQ(platformLabel(*en, u"atari8"_s, u"Atari 8 bit"_s), u"Atari 8-bit"_s);
    EXPECT_EQ(platformLabel(*catalogue(u"de"_s), u"atari8"_s, u"Atari 8 bit"_s), u"Atari 8-Bit"_s);
    EXPECT_EQ(platformLabel(*en, u"amiga"_s, u"Amiga"_s), u"Amiga"_s);
    EXPECT_EQ(platformLabel(*en, QString(), u"Sconosciuta"_s), u"Sconosciuta"_s);
}

} // namespace
