#include "SkinFixture.h"

#include "skins/OverlayHost.h"
#include "skins/TextView.h"
#include "skins/modern/CheckOption.h"
#include "skins/modern/ChoicePill.h"
#include "skins/modern/ConfirmDialog.h"
#include "skins/modern/DialogButton.h"
#include "skins/modern/ExportDialog.h"
#include "skins/modern/Header.h"
#include "skins/modern/ListActions.h"
#include "skins/modern/MainColumn.h"
#include "skins/modern/NameDialog.h"
#include "skins/modern/NowPlaying.h"
#include "skins/modern/Palette.h"
#include "skins/modern/RadioOption.h"
#include "skins/modern/SettingsButton.h"
#include "skins/modern/SettingsDialog.h"
#include "skins/modern/SubsongDialog.h"
#include "skins/modern/TextField.h"
#include "skins/modern/Transport.h"
#include "skins/modern/UpdateProgress.h"

#include <QLineEdit>

using namespace qz::test;

namespace {

class Dialogs : public SkinTest {
protected:
    template <typename Dialog> Dialog* open() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window->findChild<Dialog*>();
    }

    // A tap on the barrier, well away from the dialog.
    void tapOutside() {
        auto* host = window->findChild<OverlayHost*>();
        ASSERT_NE(host, nullptr);
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(4, 4));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Track track(std::optional<int> subsong = std::nullopt) { return {"/m/a.nsf", "/m/music/a.nsf", subsong}; }
};

// The number typed for a file whose subsongs are not known: only whole numbers from 1 that fit close
// the dialog, with the subsong one below.
TEST_F(Dialogs, TheSubsongFieldTakesOnlyAWholeNumberFromOne) {
    showAt(1440, 900);
    const struct {
        const char* typed;
        std::optional<int> subsong;
    } cases[] = {
        {"0", std::nullopt}, {"-3", std::nullopt},          {"abc", std::nullopt},        {"7x", std::nullopt},
        {"", std::nullopt},  {"99999999999", std::nullopt}, {"2147483648", std::nullopt}, {"7", 6},
        {" 12 ", 11},        {"2147483647", 2147483646},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        int answers = 0;
        std::optional<modern::SubsongChoice> answer;
        modern::openSubsongDialog(skin, track(), std::nullopt, [&](std::optional<modern::SubsongChoice> choice) {
            ++answers;
            answer = choice;
        });
        auto* dialog = open<modern::SubsongDialog>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->field(), nullptr);
        EXPECT_EQ(dialog->options().size(), 1U) << "the whole file only";
        QLineEdit* edit = dialog->field()->edit();
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        dialog = open<modern::SubsongDialog>();
        if (c.subsong) {
            EXPECT_EQ(dialog, nullptr);
            ASSERT_EQ(answers, 1);
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->subsong, c.subsong);
        } else {
            ASSERT_NE(dialog, nullptr) << "refused input keeps the dialog open";
            EXPECT_EQ(answers, 0);
            tapOutside();
            EXPECT_EQ(answers, 1);
            EXPECT_FALSE(answer.has_value());
        }
    }
}

TEST_F(Dialogs, TheSubsongOptionsShowTheirLengthsAndTheCurrentChoice) {
    showAt(1440, 900);
    std::optional<modern::SubsongChoice> answer;
    modern::openSubsongDialog(skin, track(1), std::vector<std::optional<double>>{65.0, std::nullopt, 125.4},
                              [&](std::optional<modern::SubsongChoice> choice) { answer = choice; });
    auto* dialog = open<modern::SubsongDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field(), nullptr);
    const auto& options = dialog->options();
    ASSERT_EQ(options.size(), 4U);
    const struct {
        QString label;
        QString detail;
        bool selected;
    } expected[] = {{"Whole file", "all in order", false},
                    {"Subsong 1", "1:05", false},
                    {"Subsong 2", "", true},
                    {"Subsong 3", "2:05", false}};
    for (std::size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ(options[i]->label(), expected[i].label);
        EXPECT_EQ(options[i]->detail(), expected[i].detail);
        EXPECT_EQ(options[i]->selected(), expected[i].selected);
    }
    // The selected option answers with the same value; the caller then changes nothing.
    options[2]->press();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->subsong, 1);
}

// Dialogs that a tap outside may close complete with no result, exactly once.
TEST_F(Dialogs, ATapOnTheBarrierGivesNoResult) {
    showAt(1440, 900);
    const struct {
        const char* label;
        std::function<void(int&, bool&)> open;
    } asks[] = {
        {"name",
         [&](int& answers, bool& result) {
             modern::askName(skin, "Create", "New playlist", [&](std::optional<QString> name) {
                 ++answers;
                 result = name.has_value();
             });
         }},
        {"confirm",
         [&](int& answers, bool& result) {
             modern::confirm(skin, "Delete", "Sure?", "Delete it", [&](bool yes) {
                 ++answers;
                 result = yes;
             });
         }},
        {"subsong",
         [&](int& answers, bool& result) {
             modern::openSubsongDialog(skin, track(), std::vector<std::optional<double>>{1.0},
                                       [&](std::optional<modern::SubsongChoice> choice) {
                                           ++answers;
                                           result = choice.has_value();
                                       });
         }},
    };
    for (const auto& ask : asks) {
        SCOPED_TRACE(ask.label);
        int answers = 0;
        bool result = true;
        ask.open(answers, result);
        tapOutside();
        EXPECT_EQ(answers, 1);
        EXPECT_FALSE(result);
        EXPECT_EQ(window->findChild<OverlayHost*>(), nullptr);
    }
}

class ExportDialogs : public Dialogs {
protected:
    // A track that plays, and an export that runs once started.
    void playingTrack() {
        queueUp({"/m/a.nsf"});
        setDetails(4, "Tune", 1);
        setStatus(PlaybackState::playing, 0, 1, 10.0, 100.0);
        controller->playIndex(0);
        controller->refresh();
        setExportStatus(true);
    }

    // A controller on an engine opened anew, with the track playing.
    void withNewEngine() {
        delete skin;
        makeController(std::make_unique<MemoryLibrary>());
        skin = new modern::ModernSkin(*controller, window.get());
        skin->show();
        playingTrack();
        showAt(1440, 900);
    }

    modern::ExportDialog* openExport() {
        modern::showExport(skin, *controller);
        return open<modern::ExportDialog>();
    }
};

TEST_F(ExportDialogs, OffersMp3OnlyWithTheEncoderAndAsHeardOnlyWhenItDiffers) {
    const struct {
        const char* label;
        std::int64_t encoder;
        double vividtone;
        bool comparing;
        bool solo;
        bool vividtoneShown;
        bool channelsShown;
    } cases[] = {
        {"no encoder, nothing changed", 0, 0.0, false, false, false, false},
        {"encoder, Vividtone heard", 1, 0.35, false, false, true, false},
        {"comparing plays it untouched", 1, 0.35, true, false, false, false},
        {"a soloed channel", 0, 0.0, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The engine tells once, when it opens.
        fake.setNumber("qz_can_export_mp3", c.encoder);
        withNewEngine();
        controller->setVividtone(c.vividtone);
        if (c.comparing != controller->comparing()) {
            controller->toggleVividtoneCompare();
        }
        if (c.solo != controller->channelsChanged()) {
            controller->toggleChannelSolo(1);
        }
        modern::ExportDialog* dialog = openExport();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->mp3Option()->isVisibleTo(dialog), c.encoder != 0);
        EXPECT_EQ(dialog->mp3(), c.encoder != 0);
        EXPECT_EQ(dialog->wavOption()->selected(), c.encoder == 0);
        EXPECT_EQ(dialog->vividtoneOption()->isVisibleTo(dialog), c.vividtoneShown);
        EXPECT_EQ(dialog->channelsOption()->isVisibleTo(dialog), c.channelsShown);
        if (c.vividtoneShown) {
            EXPECT_EQ(dialog->vividtoneOption()->label(), "With Vividtone at 35%");
        }
        // Only its own buttons close it.
        tapOutside();
        ASSERT_EQ(open<modern::ExportDialog>(), dialog);
        dialog->cancelButton()->press();
        EXPECT_EQ(open<modern::ExportDialog>(), nullptr);
    }
}

TEST_F(ExportDialogs, ShowsTheProgressAndHowItEnded) {
    fake.setNumber("qz_can_export_mp3", 0);
    withNewEngine();
    const struct {
        const char* label;
        bool cancel;
        bool failed;
        const char* error;
        QString outcome;
        bool errorColour;
    } endings[] = {
        {"cancelled", true, false, "esportazione annullata", "Export canceled", true},
        {"failed", false, true, "formato sconosciuto", "That didn't work: ", true},
        {"finished", false, false, "", "/out/tune.wav", false},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.label);
        setExportStatus(true);
        modern::ExportDialog* dialog = openExport();
        ASSERT_NE(dialog, nullptr);
        replies["saveFile"] = "/out/tune.wav";
        dialog->exportButton()->press();
        ASSERT_TRUE(processUntil([&] { return controller->exportJob().has_value(); }));
        EXPECT_EQ(callsNamed("qz_engine_export").back()[4], "/out/tune.wav") << "no MP3 encoder: WAV";
        setExportStatus(true, false, false, 2.5);
        controller->refresh();
        EXPECT_TRUE(dialog->progressText()->isVisibleTo(dialog));
        EXPECT_EQ(dialog->progress()->fraction(), 0.25);
        EXPECT_FALSE(dialog->exportButton()->isVisibleTo(dialog));
        if (ending.cancel) {
            dialog->stopButton()->press();
            EXPECT_EQ(open<modern::ExportDialog>(), dialog) << "cancelling keeps the dialog open";
        }
        fake.setText("qz_engine_export_error", ending.error);
        setExportStatus(false, ending.failed, ending.cancel, 10.0);
        controller->refresh();
        EXPECT_TRUE(dialog->outcome()->isVisibleTo(dialog));
        EXPECT_TRUE(dialog->outcome()->text().contains(ending.outcome)) << dialog->outcome()->text().toStdString();
        EXPECT_EQ(dialog->outcome()->style().color == modern::Palette::errorText, ending.errorColour);
        EXPECT_TRUE(dialog->doneButton()->isVisibleTo(dialog));
        EXPECT_FALSE(dialog->stopButton()->isVisibleTo(dialog));
        dialog->doneButton()->press();
        EXPECT_EQ(open<modern::ExportDialog>(), nullptr);
        EXPECT_FALSE(controller->exportJob().has_value());
        fake.setText("qz_engine_export_error", "");
    }
}

TEST_F(Dialogs, TheSettingsApplyEachChoiceAtOnce) {
    showAt(1440, 900);
    skin->header()->settingsButton()->press();
    auto* dialog = open<modern::SettingsDialog>();
    ASSERT_NE(dialog, nullptr);
    const auto& pills = dialog->languagePills();
    ASSERT_EQ(pills.size(), 9U);
    EXPECT_EQ(pills[0]->label(), "Automatic (English)");
    EXPECT_EQ(pills[1]->label(), "Italiano");
    EXPECT_TRUE(pills[0]->selected());
    pills[1]->press();
    EXPECT_EQ(controller->language(), "it");
    EXPECT_TRUE(pills[1]->selected());
    EXPECT_FALSE(pills[0]->selected());

    // The tray's miniplayer shows only where there is a tray.
    EXPECT_TRUE(dialog->miniPlayerSection()->isVisibleTo(dialog));
    dialog->miniPlayerOption()->press();
    EXPECT_TRUE(controller->miniPlayer());
    EXPECT_TRUE(dialog->miniPlayerOption()->checked());
    dialog->findChild<modern::DialogButton*>()->press();
    EXPECT_EQ(open<modern::SettingsDialog>(), nullptr);

    delete skin;
    controller = std::make_unique<PlayerController>(FfiPlayerCore::open(), false, nullptr, nullptr, bus.appMessenger());
    skin = new modern::ModernSkin(*controller, window.get());
    showAt(1440, 900);
    skin->header()->settingsButton()->press();
    dialog = open<modern::SettingsDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->miniPlayerSection()->isVisibleTo(dialog));
}

TEST_F(Dialogs, TheCustomSoundFontChoiceOpensTheFileDialogUntilOneIsSet) {
    showAt(1440, 900);
    modern::showSettings(skin, *controller);
    auto* dialog = open<modern::SettingsDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->soundFontSection()->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->includedOption()->selected());
    EXPECT_EQ(dialog->customOption()->label(), "Another SoundFont (.sf2)");

    dialogs.clear();
    replies["openFiles"] = embed::ChannelList{"/sf/Arachno.sf2"};
    dialog->customOption()->press();
    ASSERT_TRUE(processUntil([&] { return !controller->customSoundFont().isEmpty(); }));
    ASSERT_EQ(dialogs.size(), 1U);
    EXPECT_EQ(dialogs[0].method, "openFiles");
    EXPECT_TRUE(dialog->customOption()->selected());
    EXPECT_EQ(dialog->customOption()->detail(), "/sf/Arachno.sf2");
    EXPECT_TRUE(dialog->customOption()->label().contains("Arachno"));

    // Once set, the option selects it without asking.
    dialog->fmOption()->press();
    EXPECT_TRUE(dialog->fmOption()->selected());
    dialog->customOption()->press();
    QTest::qWait(20);
    EXPECT_EQ(dialogs.size(), 1U);
    EXPECT_EQ(controller->soundFontChoice(), SoundFontChoice::custom);
}

TEST_F(Dialogs, TheTransportOffersThePlaylistMenuWithALibraryAndTheExport) {
    setDetails(2, "Tune", 5);
    queueUp({"/m/a.nsf"});
    controller->playIndex(0);
    setStatus(PlaybackState::playing, 3, 5, 1.0, 60.0);
    controller->refresh();
    controller->createPlaylist("Mix");
    showAt(1440, 900);
    modern::Transport* transport = skin->mainColumn()->nowPlaying()->transport();
    ASSERT_NE(transport, nullptr);
    EXPECT_TRUE(transport->playlistButton()->isVisible());
    EXPECT_EQ(transport->playlistButton()->tip(), "Add this subsong to a playlist");
    const auto entries = modern::playlistMenuItems(skin, *controller, modern::playingTracks(*controller));
    ASSERT_EQ(entries.size(), 2U);
    entries[0].action();
    const std::int64_t id = controller->playlists()[0].id;
    ASSERT_EQ(library->lists[id].size(), 1U);
    EXPECT_EQ(library->lists[id][0].subsong, 3) << "the subsong that plays";
    transport->exportButton()->press();
    EXPECT_NE(open<modern::ExportDialog>(), nullptr);
}

} // namespace
