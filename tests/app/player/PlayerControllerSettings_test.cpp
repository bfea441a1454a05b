/*
 * Exercises a player controller against a fake engine that records its calls as JSON rows and an
 * in-memory library of string settings, then checks two groups of plain functions: the vividtone
 * stages and the time format. Stored text goes through restore into the controller, which hands
 * the engine its share, while setters send a value to both the engine and the library and raise
 * the changed signal. Volume and vividtone reach the engine only at start when they come from
 * restore, so the tests clear the recorded calls between phases. Calling makeController again
 * replaces the controller and its library in mid-test.
 */
#include "ControllerFixture.h"

#include "l10n/LocaleChoice.h"
#include "player/VividtoneStage.h"
#include "update/Updates.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

using nlohmann::json;
using namespace qz::test;

namespace {

using PlayerControllerSettings = ControllerTest;

// The engine's backends, SoundFont support and included font are known from construction alone.
// Restoring a queue then sets its tracks and position but plays nothing, and the poll timer does
// not exist before start.
TEST_F(PlayerControllerSettings, ConstructionReadsTheEngineAndRestoreStartsNothing) {
    EXPECT_EQ(controller->backends().size(), 2U);
    EXPECT_TRUE(controller->soundFontSupported());
    EXPECT_FALSE(controller->rolandSupported());
    EXPECT_EQ(controller->includedSoundFont(), "/sf/default.sf2");
    EXPECT_EQ(controller->volume(), 0.8);
    EXPECT_EQ(controller->skin(), Skin::modern);

    // The second argument is the zero-based position to restore, so 1 selects /m/b.mod.
    queueUp({"/m/a.mod", "/m/b.mod", "/m/c.mod"}, 1);
    EXPECT_EQ(refsOf(controller->queue()), (std::vector<std::string>{"/m/a.mod", "/m/b.mod", "/m/c.mod"}));
    EXPECT_EQ(controller->currentIndex(), 1);
    EXPECT_TRUE(played().empty());
    EXPECT_EQ(controller->status().state, PlaybackState::idle);
    EXPECT_EQ(controller->pollTimer(), nullptr);
}

TEST_F(PlayerControllerSettings, RestoresEverySettingAndHandsTheEngineItsShare) {
    library->values = {
        {"app.skin", "retro"},    {"app.language", "de"},       {"app.volume", "0.35"},
        {"app.vividtone", "0.5"}, {"app.miniplayer", "on"},     {"midi.roms", "/roms"},
        {"midi.roland", "SC-55"}, {"midi.soundfont", "custom"}, {"midi.soundfont.path", "/sf/mine.sf2"},
    };
    // The playlist and its track must be in the library before restore, which is what fills the
    // controller's list. The single track gives the count of 1 checked below.
    const std::int64_t id = library->createPlaylist("Chip");
    library->lists[id] = tracks({"/m/a.sid"});
    controller->restore();

    EXPECT_EQ(controller->skin(), Skin::retro);
    EXPECT_EQ(controller->language(), "de");
    EXPECT_EQ(controller->volume(), 0.35);
    EXPECT_EQ(controller->vividtone(), 0.5);
    EXPECT_TRUE(controller->miniPlayer());
    EXPECT_EQ(controller->romFolder(), "/roms");
    EXPECT_EQ(controller->rolandDevice(), "SC-55");
    EXPECT_EQ(controller->soundFontChoice(), SoundFontChoice::custom);
    EXPECT_EQ(controller->customSoundFont(), "/sf/mine.sf2");
    ASSERT_EQ(controller->playlists().size(), 1U);
    EXPECT_EQ(controller->playlists()[0].name, "Chip");
    EXPECT_EQ(controller->playlists()[0].count, 1);

    // The ROM folder goes first so that the devices read afterwards can be found in it.
    EXPECT_EQ(fake.calls(), json::parse(R"([
        ["qz_add_roland_rom_dir", "/roms"],
        ["qz_set_roland_device", "SC-55"],
        ["qz_set_soundfont", "/sf/mine.sf2"],
        ["qz_engine_roland_devices", "handle"]])"));

    // Drops the calls made by restore, so the next comparison sees only what start sends.
    fake.clearCalls();
    controller->start();
    // The engine takes single precision: 0.35 rounded to a float and widened again is
    // 0.3499999940395355, while the controller keeps the double 0.35. The 0.5 survives unchanged
    // because a float holds it exactly.
    EXPECT_EQ(fake.calls(), json::parse(R"([
        ["qz_engine_set_volume", "handle", 0.3499999940395355],
        ["qz_engine_set_vividtone", "handle", 0.5]])"));
    ASSERT_NE(controller->pollTimer(), nullptr);
    EXPECT_EQ(controller->pollTimer()->interval(), 33);
    EXPECT_TRUE(controller->pollTimer()->isActive());
    // A second start must keep the running timer, not replace it, so the pointer is compared.
    const QTimer* timer = controller->pollTimer();
    controller->start();
    EXPECT_EQ(controller->pollTimer(), timer);
}

// Text that gives no finite number falls back to the initial 0.8 and 0.0, while a finite number
// outside the range is clamped to 0 to 1. So "2" becomes 1.0 and "-1" becomes 0.0, but "1e999",
// too large for a double, falls back instead of clamping to 1.0. A leading space is accepted.
TEST_F(PlayerControllerSettings, StoredAmountsThatDoNotReadFallBack) {
    const struct {
        const char* stored;
        double volume;
        double vividtone;
    } cases[] = {
        {"", 0.8, 0.0},    {"loud", 0.8, 0.0}, {"2", 1.0, 1.0},    {"-1", 0.0, 0.0},    {" 0.25", 0.25, 0.25},
        {"nan", 0.8, 0.0}, {"inf", 0.8, 0.0},  {"-inf", 0.8, 0.0}, {"1e999", 0.8, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // A new controller for each case keeps an amount read in one case from passing as the
        // fallback of the next. The values are filled in afterwards because library then refers to
        // the new store.
        makeController(std::make_unique<MemoryLibrary>());
        library->values = {{"app.volume", c.stored}, {"app.vividtone", c.stored}};
        controller->restore();
        EXPECT_EQ(controller->volume(), c.volume);
        EXPECT_EQ(controller->vividtone(), c.vividtone);
    }
}

// Names are compared with their case: "Retro" and "FM" match nothing, and "yes" is not "on", so
// these settings keep their initial values. The language is different, since restore keeps even an
// unknown code as it was stored.
TEST_F(PlayerControllerSettings, NamesMustMatchExactly) {
    library->values = {{"app.skin", "Retro"},
                       {"midi.soundfont", "FM"},
                       {"app.miniplayer", "yes"},
                       {"app.language", "klingon"},
                       {"app.queue.current", "5"}};
    // This also restores, so the values above must be set first. With three tracks the stored
    // position 5 is out of range and no track becomes current.
    queueUp({"/m/a.mod", "/m/b.mod", "/m/c.mod"});
    EXPECT_EQ(controller->skin(), Skin::modern);
    EXPECT_EQ(controller->soundFontChoice(), SoundFontChoice::included);
    EXPECT_FALSE(controller->miniPlayer());
    EXPECT_EQ(controller->language(), "klingon");
    EXPECT_EQ(controller->currentIndex(), std::nullopt);
    // Valid positions here run from 0 to 2, so "3" is just past the end. Negative, empty and
    // non-numeric text likewise give no position rather than the first track.
    for (const char* current : {"-1", "", "one", "3"}) {
        library->values["app.queue.current"] = current;
        controller->restore();
        EXPECT_EQ(controller->currentIndex(), std::nullopt) << current;
    }
}

// A null library is a supported setup: restore and start still run and hand the engine the initial
// values. No ROM folder call appears because no folder is set, and 0.800000011920929 is 0.8 as a
// float.
TEST_F(PlayerControllerSettings, WithoutALibraryEverythingKeepsItsInitialValue) {
    makeController(nullptr);
    controller->restore();
    controller->start();
    EXPECT_EQ(fake.calls(), json::parse(R"([
        ["qz_set_roland_device", ""],
        ["qz_set_soundfont", "/sf/default.sf2"],
        ["qz_engine_roland_devices", "handle"],
        ["qz_engine_set_volume", "handle", 0.800000011920929],
        ["qz_engine_set_vividtone", "handle", 0.0]])"));
    EXPECT_TRUE(controller->queue().empty());
    EXPECT_FALSE(controller->message().has_value());
    // A setter with nowhere to store its value still changes the controller and does not report
    // that as an error.
    controller->setSkin(Skin::retro);
    EXPECT_EQ(controller->skin(), Skin::retro);
    EXPECT_FALSE(controller->message().has_value());
}

// Only the playlists call fails, so the queue and the skin must both survive it. The failure ends
// up in the message instead of stopping restore.
TEST_F(PlayerControllerSettings, ALibraryFailureInRestoreKeepsWhatWasReadAndGoesOn) {
    library->values = {{"app.skin", "retro"}};
    library->lists[library->queueId()] = tracks({"/m/a.mod"});
    library->failing = {"playlists"};
    controller->restore();
    EXPECT_EQ(refsOf(controller->queue()), std::vector<std::string>{"/m/a.mod"});
    EXPECT_EQ(controller->skin(), Skin::retro);
    EXPECT_EQ(controller->message(), "library: database bloccato");
    // The engine must still receive its SoundFont, exactly once, although part of the restore
    // failed.
    EXPECT_EQ(fake.callsOf("qz_set_soundfont").size(), 1U);
}

// The cases share one controller, so state carries over from one to the next. The unknown language
// runs after "ja" has been stored, and the empty value expected there shows that the old choice
// was replaced.
TEST_F(PlayerControllerSettings, EachSetterReachesTheEngineAndTheStore) {
    int notified = 0;
    QObject::connect(controller.get(), &PlayerController::changed, [&] { ++notified; });
    // The engine field is the complete list of calls expected, so an empty array means the engine
    // must not be called at all. Amounts are clamped before they go anywhere: 1.5 reaches the
    // engine as 1.0 and is stored as "1.0". The store keeps the double's text, "0.35", and not the
    // float sent to the engine. Choosing custom with no file yet sends the included font, yet
    // stores the choice itself.
    const struct {
        const char* label;
        std::function<void(PlayerController&)> set;
        json engine;
        const char* key;
        const char* stored;
    } cases[] = {
        {"volume", [](auto& c) { c.setVolume(1.5); }, json::parse(R"([["qz_engine_set_volume","handle",1.0]])"),
         "app.volume", "1.0"},
        {"volume below", [](auto& c) { c.setVolume(-0.5); }, json::parse(R"([["qz_engine_set_volume","handle",0.0]])"),
         "app.volume", "0.0"},
        {"vividtone", [](auto& c) { c.setVividtone(0.35); },
         json::parse(R"([["qz_engine_set_vividtone","handle",0.3499999940395355]])"), "app.vividtone", "0.35"},
        {"skin", [](auto& c) { c.setSkin(Skin::retro); }, json::array(), "app.skin", "retro"},
        {"language", [](auto& c) { c.setLanguage("ja"); }, json::array(), "app.language", "ja"},
        {"unknown language", [](auto& c) { c.setLanguage("xx"); }, json::array(), "app.language", ""},
        {"mini player", [](auto& c) { c.setMiniPlayer(true); }, json::array(), "app.miniplayer", "on"},
        {"mini player off", [](auto& c) { c.setMiniPlayer(false); }, json::array(), "app.miniplayer", "off"},
        {"fm", [](auto& c) { c.setSoundFontChoice(SoundFontChoice::fm); }, json::parse(R"([["qz_set_soundfont",""]])"),
         "midi.soundfont", "fm"},
        {"custom without a file", [](auto& c) { c.setSoundFontChoice(SoundFontChoice::custom); },
         json::parse(R"([["qz_set_soundfont","/sf/default.sf2"]])"), "midi.soundfont", "custom"},
        {"roland", [](auto& c) { c.setRolandDevice("SC-88"); }, json::parse(R"([["qz_set_roland_device","SC-88"]])"),
         "midi.roland", "SC-88"},
        {"roms", [](auto& c) { c.setRomFolder("/roms"); },
         json::parse(R"([["qz_add_roland_rom_dir","/roms"],["qz_engine_roland_devices","handle"]])"), "midi.roms",
         "/roms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The calls and the counter are reset for each case, so that each setter must account for
        // its own engine calls and exactly one notification.
        fake.clearCalls();
        notified = 0;
        c.set(*controller);
        EXPECT_EQ(fake.calls(), c.engine);
        EXPECT_EQ(library->values[c.key], c.stored);
        EXPECT_EQ(notified, 1);
    }
}

TEST_F(PlayerControllerSettings, AmountsThatAreNotNumbersChangeNothing) {
    // Both amounts are moved off their initial values first, so that a reset to 0.8 or 0.0 would
    // show up as well as a stored NaN. A NaN needs its own check because it compares false with
    // both ends of a range.
    controller->setVolume(0.5);
    controller->setVividtone(0.25);
    library->values.clear();
    fake.clearCalls();
    int notified = 0;
    // Connected after the two valid setters above, which would otherwise be counted.
    QObject::connect(controller.get(), &PlayerController::changed, [&] { ++notified; });
    controller->setVolume(std::numeric_limits<double>::quiet_NaN());
    controller->setVividtone(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(controller->volume(), 0.5);
    EXPECT_EQ(controller->vividtone(), 0.25);
    EXPECT_EQ(fake.calls(), json::array());
    EXPECT_TRUE(library->values.empty());
    EXPECT_EQ(notified, 0);
}

// Comparing sends the engine 0.0 and the second toggle sends the kept 0.6 again, as a float.
// Neither step writes to the library, so a comparison never overwrites the stored amount.
TEST_F(PlayerControllerSettings, CompareSilencesTheStageWithoutForgettingTheAmount) {
    controller->setVividtone(0.6);
    library->values.clear();
    fake.clearCalls();
    controller->toggleVividtoneCompare();
    EXPECT_TRUE(controller->comparing());
    controller->toggleVividtoneCompare();
    EXPECT_EQ(fake.calls(), json::parse(R"([["qz_engine_set_vividtone","handle",0.0],
                                            ["qz_engine_set_vividtone","handle",0.6000000238418579]])"));
    EXPECT_FALSE(library->values.contains("app.vividtone"));

    // Switches comparing on again to show that setting a new amount ends it. The engine then gets
    // 0.2 in a single call, with no return to 0.6 in between.
    controller->toggleVividtoneCompare();
    fake.clearCalls();
    controller->setVividtone(0.2);
    EXPECT_FALSE(controller->comparing());
    EXPECT_EQ(fake.calls(), json::parse(R"([["qz_engine_set_vividtone","handle",0.20000000298023224]])"));
}

// The setting takes effect in the controller even when it cannot be written; only the message
// tells of the failure.
TEST_F(PlayerControllerSettings, ASettingTheLibraryCannotStoreLeavesTheMessage) {
    library->failing = {"setSetting"};
    controller->setSkin(Skin::retro);
    EXPECT_EQ(controller->skin(), Skin::retro);
    EXPECT_EQ(controller->message(), "library: database bloccato");
    library->values["app.language"] = "it";
    library->failing.clear();
    // This write succeeds, yet the message stays, and stays in the language it was made in. A
    // later success neither clears nor translates it.
    controller->setLanguage("it");
    EXPECT_EQ(controller->message(), "library: database bloccato");
}

TEST_F(PlayerControllerSettings, TheMessageSpeaksTheControllersLanguage) {
    // The language is set while the library still works, so the failure reported below comes from
    // the volume.
    controller->setLanguage("it");
    library->failing = {"setSetting"};
    controller->setVolume(0.5);
    const auto italian = lookupAppLocalizations(resolveLocale("it"));
    EXPECT_EQ(controller->message(), italian->libraryError("database bloccato"));
    // Guards the check above: if both languages had the same text, that check would pass whichever
    // one was used.
    EXPECT_NE(controller->message(), "library: database bloccato");
}

// Repeated calls return the same object until the language changes, so callers can ask for the
// texts freely without a new catalogue being built.
TEST_F(PlayerControllerSettings, TheCatalogueIsBuiltOncePerLanguage) {
    const auto first = controller->texts();
    EXPECT_EQ(controller->texts(), first);
    controller->setLanguage("de");
    const auto german = controller->texts();
    EXPECT_NE(german, first);
    EXPECT_EQ(german->localeName(), lookupAppLocalizations(AppLocale{"de"})->localeName());
    EXPECT_EQ(controller->texts(), german);
    // The automatic setting follows the system's languages as they are at each call.
    controller->setLanguage("");
    // Replaced after the language was set to automatic, so a system language remembered by
    // setLanguage would fail here.
    systemLocales = [] { return QList<AppLocale>{AppLocale{"fr"}}; };
    EXPECT_EQ(controller->texts()->localeName(), lookupAppLocalizations(AppLocale{"fr"})->localeName());
}

TEST_F(PlayerControllerSettings, SoundCanvasesAreTheAvailableGsModules) {
    // Only the SC-55 passes both conditions: the MT-32 is available but of another family, and the
    // SC-88 is of the right family but not available.
    fake.setText("qz_engine_roland_devices",
                 R"([{"name":"MT-32","family":"la","available":true},{"name":"SC-55","family":"gs","available":true},)"
                 R"({"name":"SC-88","family":"gs","available":false}])");
    // Setting the folder makes the controller read the device list again, so the list has to be
    // prepared before this call.
    controller->setRomFolder("/roms");
    ASSERT_EQ(controller->soundCanvases().size(), 1U);
    EXPECT_EQ(controller->soundCanvases()[0].name, "SC-55");
    EXPECT_TRUE(controller->rolandSupported());
}

// Listed modules are offered only by an engine that can play them once their ROMs are found.
TEST_F(PlayerControllerSettings, RolandModulesAreOfferedOnlyWhenTheEngineCanPlayThem) {
    // Support needs both an engine that can emulate and a list that is not empty. Availability
    // does not count: the last case is supported although its only module is unavailable, which
    // leaves the user a way to supply the ROMs.
    const struct {
        std::int64_t emulates;
        const char* devices;
        bool supported;
    } cases[] = {
        {1, "[]", false},
        {0, R"([{"name":"SC-55","family":"gs","available":false}])", false},
        {1, R"([{"name":"SC-55","family":"gs","available":false}])", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.devices);
        fake.setNumber("qz_can_emulate_roland", c.emulates);
        fake.setText("qz_engine_roland_devices", c.devices);
        // The controller reads these answers while it is constructed, so the fake must be set up
        // first and no restore is needed.
        makeController(std::make_unique<MemoryLibrary>());
        EXPECT_EQ(controller->rolandSupported(), c.supported);
    }
}

TEST_F(PlayerControllerSettings, DialogsAskInTheControllersLanguageAndApplyTheAnswer) {
    controller->setLanguage("fr");
    const auto french = lookupAppLocalizations(resolveLocale("fr"));

    // Two paths are answered although the dialog asks for a single file; the first one is taken.
    replies["openFiles"] = embed::ChannelList{"/sf/mine.sf2", "/sf/other.sf2"};
    fake.clearCalls();
    awaitDialog([&](auto done) { controller->chooseSoundFont(done); });
    ASSERT_EQ(dialogs.size(), 1U);
    EXPECT_TRUE(dialogs[0].arguments ==
                embed::ChannelValue(embed::ChannelMap{{"message", french->dialogChooseSoundFont().toStdString()},
                                                      {"single", true},
                                                      {"extensions", embed::ChannelList{"sf2"}}}));
    EXPECT_EQ(controller->customSoundFont(), "/sf/mine.sf2");
    EXPECT_EQ(controller->soundFontChoice(), SoundFontChoice::custom);
    EXPECT_EQ(library->values["midi.soundfont.path"], "/sf/mine.sf2");
    EXPECT_EQ(library->values["midi.soundfont"], "custom");
    // Choosing a file changes both the path and the choice, but the engine must load the font only
    // once.
    EXPECT_EQ(fake.calls(), json::parse(R"([["qz_set_soundfont","/sf/mine.sf2"]])"));

    // An answer with no file can be a null value or an empty list, and both must leave everything
    // as it was.
    for (const embed::ChannelValue& nothing : {embed::ChannelValue(), embed::ChannelValue(embed::ChannelList{})}) {
        replies["openFiles"] = nothing;
        // Moves the choice away from custom, so that a dialog without an answer that still
        // switched to custom would be noticed.
        controller->setSoundFontChoice(SoundFontChoice::fm);
        awaitDialog([&](auto done) { controller->chooseSoundFont(done); });
        EXPECT_EQ(controller->soundFontChoice(), SoundFontChoice::fm);
        EXPECT_EQ(controller->customSoundFont(), "/sf/mine.sf2");
    }

    // Gives the dialog a folder to start from, which must appear as its start argument.
    controller->setRomFolder("/old");
    replies["openFolder"] = "/roms";
    awaitDialog([&](auto done) { controller->chooseRomFolder(done); });
    EXPECT_TRUE(dialogs.back().arguments ==
                embed::ChannelValue(embed::ChannelMap{{"start", "/old"},
                                                      {"message", french->dialogChooseRomFolder().toStdString()},
                                                      {"button", french->dialogChoose().toStdString()}}));
    EXPECT_EQ(controller->romFolder(), "/roms");

    library->rootFolder = "/music";
    controller->browser().restore();
    // The outer optional tells whether the callback has run, the inner one whether a folder was
    // chosen. A single optional could not tell a cancelled dialog from one still open.
    std::optional<std::optional<QString>> chosen;
    // This dialog starts at the browser's root and only reports its answer. The reply is still the
    // "/roms" set above, and the root stays "/music" because applying the folder is left to the
    // caller.
    controller->chooseFolder([&](std::optional<QString> folder) { chosen = folder; });
    ASSERT_TRUE(processUntil([&] { return chosen.has_value(); }));
    EXPECT_EQ(*chosen, "/roms");
    EXPECT_EQ(*dialogs.back().arguments.find("start"), embed::ChannelValue("/music"));
    EXPECT_EQ(controller->browser().root(), "/music");
}

// An updater whose checks never answer, so that the state only moves when asked.
class QuietUpdater : public Updater {
public:
    QuietUpdater() : Updater(QUrl(QStringLiteral("https://example.invalid/updates/")), {}, {}, {}) {}
    // Drops both callbacks, so neither a result nor a failure arrives and the stage stays at
    // checking.
    void check(QObject*, std::function<void(std::optional<UpdateManifest>)>, Failed) const override {}
};

TEST_F(PlayerControllerSettings, TheUpdateStateIsRelayedUntilDisposal) {
    // Passed to the controller by address and local to the test, so it is destroyed before the
    // fixture's controller. The dispose below ends the relay while both still exist.
    Updates updates(std::make_unique<QuietUpdater>(), {});
    makeController(std::make_unique<MemoryLibrary>(), &updates);
    EXPECT_EQ(controller->updates(), &updates);
    int notified = 0;
    QObject::connect(controller.get(), &PlayerController::changed, [&] { ++notified; });
    updates.check(true);
    EXPECT_EQ(updates.stage(), UpdateStage::checking);
    EXPECT_EQ(notified, 1);
    controller->dispose();
    // Raised by hand after disposal: the count must stay at 1, which shows that the controller no
    // longer passes the signal on.
    emit updates.changed();
    EXPECT_EQ(notified, 1);
}

// Disposal removes the poll timer and releases the engine and the library exactly once each.
TEST_F(PlayerControllerSettings, DisposeEndsEngineLibraryAndPoll) {
    controller->start();
    controller->dispose();
    EXPECT_EQ(controller->pollTimer(), nullptr);
    EXPECT_EQ(fake.callsOf("qz_engine_destroy").size(), 1U);
    EXPECT_EQ(library->count("dispose"), 1);
}

// Each stage rises in a straight line over its own part of the amount and is held between 0 and 1.
// The second is full from 0.12, so 0.06 gives 0.5, and the fourth from 0.7. The fifth starts at
// 0.1 and the sixth at 0.7: at 0.85 they give 0.75 / 0.9 and 0.15 / 0.3 = 0.5.
TEST(VividtoneStages, LevelsAndCharacter) {
    const auto english = lookupAppLocalizations(resolveLocale("en"));
    const struct {
        double amount;
        std::array<double, 6> levels;
    } cases[] = {
        {0.0, {0, 0, 0, 0, 0, 0}},
        {0.06, {0.06, 0.5, 0.06, 0.06 / 0.7, 0, 0}},
        {0.55, {0.55, 1, 0.55, 0.55 / 0.7, 0.5, 0}},
        {0.85, {0.85, 1, 0.85, 1, 0.75 / 0.9, 0.5}},
        {1.0, {1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        // The loop follows the number of stages but the table holds six levels per row, so adding
        // a stage means adding a column.
        for (std::size_t i = 0; i < vividtoneStages.size(); ++i) {
            EXPECT_NEAR(vividtoneStages[i].level(c.amount), c.levels[i], 1e-9) << c.amount << " stage " << i;
        }
    }
    EXPECT_EQ(vividtoneStages[1].name(*english), english->vividtoneSpace());
    EXPECT_EQ(vividtoneStages[4].short_(*english), english->vividtoneReverbShort());
    EXPECT_EQ(vividtoneStages[0].short_(*english), "COMP");
    EXPECT_EQ(vividtoneStages[5].short_(*english), "CLIP");

    // Zero and below read as off, and the word at 0.75 is still the one at full amount.
    const struct {
        double amount;
        QString word;
    } words[] = {
        {-0.1, english->vividtoneOff()},   {0.0, english->vividtoneOff()},    {0.1, english->vividtoneLight()},
        {0.25, english->vividtoneWarm()},  {0.5, english->vividtoneGritty()}, {0.75, english->vividtoneVollux()},
        {1.0, english->vividtoneVollux()},
    };
    for (const auto& w : words) {
        EXPECT_EQ(vividtoneCharacter(*english, w.amount), w.word) << w.amount;
    }
}

// The time is first rounded to a millisecond and then cut to whole seconds, so 125.7 shows 2:05
// and not 2:06. Minutes run past 59 instead of turning into hours, and padding only widens the
// minutes to two digits. An unknown time shows dashes in both forms.
TEST(FormatTime, MinutesAndSecondsWithoutHours) {
    const struct {
        std::optional<double> seconds;
        const char* plain;
        const char* padded;
    } cases[] = {
        {std::nullopt, "--:--", "--:--"},
        {0.0, "0:00", "00:00"},
        {59.9, "0:59", "00:59"},
        {61.0, "1:01", "01:01"},
        {125.7, "2:05", "02:05"},
        {3600.0, "60:00", "60:00"},
        // Read to the millisecond: a hair under a second is that second.
        {95.9996, "1:36", "01:36"},
        {95.9994, "1:35", "01:35"},
        {59.99971, "1:00", "01:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatTime(c.seconds), c.plain);
        EXPECT_EQ(formatTime(c.seconds, true), c.padded);
    }
}

// The engine writes a length with three decimals in its track details and in full in its status: both
// show the same time.
TEST(FormatTime, ALengthShowsAlikeInFullAndToTheMillisecond) {
    // Most values lie within a millisecond of a full second, where cutting without rounding would
    // make the two forms differ. For example, 3599.9996 is written as "3600.000" and both must
    // show 60:00, while 0.0004 becomes "0.000" and both show 0:00.
    for (const double seconds : {95.9996, 95.99951, 59.9999, 0.0004, 125.7, 179.99987, 3599.9996}) {
        char written[32];
        std::snprintf(written, sizeof written, "%.3f", seconds);
        // Writing and reading use the same C locale, so the decimal separator matches whichever
        // one is in force.
        EXPECT_EQ(formatTime(seconds), formatTime(std::strtod(written, nullptr))) << written;
    }
}

} // namespace
