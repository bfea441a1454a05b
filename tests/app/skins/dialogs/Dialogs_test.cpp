/*
 * Drives the dialogs of the modern and the retro skin through a fake engine and checks what the
 * user sees and what the controller ends up with. Typed tests run the same steps for both skins
 * through the traits in TypeParam; the tests at the end cover one skin alone. A test shows the
 * window, opens a dialog from the skin's view, finds it with open(), acts on its controls and
 * looks it up again to learn whether it closed. Engine state is set on the fake first and reaches
 * the views through the controller's refresh(), while what the engine can do must be set before
 * remake() opens it anew.
 */
#include "BothSkins.h"

#include "support/Fixtures.h"
#include "support/LogicalGrab.h"

#include "skins/DialogFrameBase.h"
#include "skins/SettingsContent.h"
#include "skins/TextView.h"
#include "skins/modern/ChoicePill.h"
#include "skins/modern/Header.h"
#include "skins/modern/ListActions.h"
#include "skins/modern/MainColumn.h"
#include "skins/modern/NowPlaying.h"
#include "skins/modern/SettingsButton.h"
#include "skins/modern/Transport.h"
#include "skins/retro/MenuBar.h"
#include "skins/retro/MenuItem.h"
#include "skins/retro/PopUpMenu.h"

#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>

#include <fstream>
#include <set>

using namespace qz::test;

namespace {

// The dialogs of both skins: the same operations of the controller with the same results.
template <typename Skin> class Dialogs : public BothSkinsTest<Skin> {};
// Every TYPED_TEST of this suite is instantiated for both entries of Skins, and SkinNames puts
// "modern" or "retro" into the test's name. The fixture is a dependent base there, so its members
// need this->, and its member templates need this->template.
TYPED_TEST_SUITE(Dialogs, Skins, SkinNames);

// The number typed for a file whose subsongs are not known: only whole numbers from 1 that fit close
// the dialog, with the subsong one below.
TYPED_TEST(Dialogs, TheSubsongFieldTakesOnlyAWholeNumberFromOne) {
    this->showAt(1440, 900);
    // What is typed counts from 1 while the answer counts from 0, so 7 gives 6 and " 12 ", with
    // its spaces ignored, gives 11. 2147483647 is the largest 32-bit int and still passes as
    // 2147483646; one more no longer fits and is refused like text.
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
        // Counting the calls catches a callback that never runs as well as one that runs twice.
        // The callback holds references to these locals, so the dialog has to be gone before the
        // iteration ends.
        int answers = 0;
        std::optional<SubsongChoice> answer;
        TypeParam::pickSubsong(this->skin, this->track(), std::nullopt, [&](std::optional<SubsongChoice> choice) {
            ++answers;
            answer = choice;
        });
        auto* dialog = this->template open<typename TypeParam::SubsongDialog>();
        ASSERT_NE(dialog, nullptr);
        // The field exists because the durations were passed as nullopt. With a list of durations
        // the dialog offers its options instead and field() is null, as the next test checks.
        ASSERT_NE(dialog->field(), nullptr);
        EXPECT_EQ(dialog->options().size(), 1U) << "the whole file only";
        QLineEdit* edit = dialog->field()->edit();
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        // Return may have closed the dialog, so the earlier pointer must not be used any more.
        // open() first runs the pending deferred deletions, which makes null a reliable sign that
        // the dialog closed.
        dialog = this->template open<typename TypeParam::SubsongDialog>();
        if (c.subsong) {
            EXPECT_EQ(dialog, nullptr);
            ASSERT_EQ(answers, 1);
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->subsong, c.subsong);
        } else {
            ASSERT_NE(dialog, nullptr) << "refused input keeps the dialog open";
            EXPECT_EQ(answers, 0);
            // Refused input has to leave the callback uncalled, so the count goes from 0 to 1
            // here, with an empty answer. The tap also clears the window for the next case.
            this->tapOutside();
            EXPECT_EQ(answers, 1);
            EXPECT_FALSE(answer.has_value());
        }
    }
}

// Three durations make four options: the whole file first, then one for each subsong, so option i
// stands for subsong i - 1. track(1) is the second subsong, labelled 2, and therefore selects
// options[2]. 65.0 seconds read as 1:05, 125.4 as 2:05 with the fraction dropped, and an unknown
// length leaves the detail empty.
TYPED_TEST(Dialogs, TheSubsongOptionsShowTheirLengthsAndTheCurrentChoice) {
    this->showAt(1440, 900);
    std::optional<SubsongChoice> answer;
    TypeParam::pickSubsong(this->skin, this->track(1), std::vector<std::optional<double>>{65.0, std::nullopt, 125.4},
                           [&](std::optional<SubsongChoice> choice) { answer = choice; });
    auto* dialog = this->template open<typename TypeParam::SubsongDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field(), nullptr);
    const auto& options = dialog->options();
    // This has to stop the test on a mismatch, because the loop below indexes expected, which has
    // four entries, by the number of options.
    ASSERT_EQ(options.size(), 4U);
    const auto texts = this->catalogue("en");
    // The retro skin writes the whole file's detail in capitals.
    const QString wholeFile =
        std::string(TypeParam::name) == "retro" ? texts->wholeFileDetail().toUpper() : texts->wholeFileDetail();
    const struct {
        QString label;
        QString detail;
        bool selected;
    } expected[] = {{texts->wholeFile(), wholeFile, false},
                    {texts->subsongLabel(1), "1:05", false},
                    {texts->subsongLabel(2), "", true},
                    {texts->subsongLabel(3), "2:05", false}};
    for (std::size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ(options[i]->label(), expected[i].label);
        EXPECT_EQ(options[i]->detail(), expected[i].detail);
        EXPECT_EQ(options[i]->selected(), expected[i].selected);
    }
    // The selected option answers with the same value; the caller then changes nothing.
    tap(options[2]);
    // An answer must be present even though the choice did not change: an empty one would mean
    // that the dialog was dismissed.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->subsong, 1);
}

// Dialogs that a tap outside may close complete with no result, exactly once.
TYPED_TEST(Dialogs, ATapOnTheBarrierGivesNoResult) {
    this->showAt(1440, 900);
    QWidget* context = this->skin;
    // Each opener's callback runs after the opener has returned. That works because capturing a
    // reference parameter by reference refers to the caller's variable, here the answers and
    // result of the loop below, which live until the iteration ends.
    const struct {
        const char* label;
        std::function<void(int&, bool&)> open;
    } asks[] = {
        {"name",
         [&](int& answers, bool& result) {
             TypeParam::askName(context, "Create", "New playlist", [&](std::optional<QString> name) {
                 ++answers;
                 result = name.has_value();
             });
         }},
        {"confirm",
         [&](int& answers, bool& result) {
             TypeParam::confirm(context, "Delete", "Sure?", "Delete it", [&](bool yes) {
                 ++answers;
                 result = yes;
             });
         }},
        {"subsong",
         [&](int& answers, bool& result) {
             TypeParam::pickSubsong(context, this->track(), std::vector<std::optional<double>>{1.0},
                                    [&](std::optional<SubsongChoice> choice) {
                                        ++answers;
                                        result = choice.has_value();
                                    });
         }},
    };
    for (const auto& ask : asks) {
        SCOPED_TRACE(ask.label);
        int answers = 0;
        // Starts as true, so a callback that never writes it cannot pass for one that gave no
        // result.
        bool result = true;
        ask.open(answers, result);
        this->tapOutside();
        EXPECT_EQ(answers, 1);
        EXPECT_FALSE(result);
        // tapOutside() has already run the deferred deletions, so a host found here would be one
        // that stayed open and would cover the window for the next opener.
        EXPECT_EQ(this->window->template findChild<OverlayHost*>(), nullptr);
    }
}

// The name is trimmed; a blank one, like Cancel, gives none. The initial name is selected, so typing
// replaces it.
TYPED_TEST(Dialogs, TheNameDialogTrimsAndRefusesABlankName) {
    this->showAt(1440, 900);
    // "  Mix  " loses its outer spaces, and three spaces trim to nothing and count as blank. The
    // last case types a valid name before Cancel, to show that Cancel drops it.
    const struct {
        const char* typed;
        bool cancel;
        std::optional<QString> name;
    } cases[] = {
        {"  Mix  ", false, "Mix"},
        {"   ", false, std::nullopt},
        {"", false, std::nullopt},
        {"Mix", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        int answers = 0;
        // A value that no case expects. Starting from nullopt would let the blank and cancelled
        // cases pass without the callback ever setting the answer.
        std::optional<QString> answer = "unset";
        TypeParam::askName(
            this->skin, "Save", "Save the queue",
            [&](std::optional<QString> name) {
                ++answers;
                answer = name;
            },
            "Old name");
        auto* dialog = this->template open<typename TypeParam::NameDialog>();
        ASSERT_NE(dialog, nullptr);
        QLineEdit* edit = dialog->field()->edit();
        EXPECT_EQ(edit->selectedText(), "Old name");
        QTest::keyClicks(edit, c.typed);
        // Typing an empty string sends no keys, so the selected "Old name" would stay in the field
        // and be accepted. Clearing the field makes this case really blank.
        if (c.typed[0] == '\0') {
            edit->clear();
        }
        if (c.cancel) {
            tap(buttonLabelled<typename TypeParam::DialogButton>(dialog, "Cancel"));
        } else {
            QTest::keyClick(edit, Qt::Key_Return);
        }
        // A blank name closes the dialog with an empty answer, unlike the subsong field, which
        // stays open until its input is valid or it is dismissed.
        EXPECT_EQ(this->template open<typename TypeParam::NameDialog>(), nullptr);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(answer, c.name);
    }
}

TYPED_TEST(Dialogs, TheConfirmationIsTrueOnlyThroughItsConfirmButton) {
    this->showAt(1440, 900);
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        // Empty until the callback runs, so a dialog that closes without answering fails the
        // comparison with yes in both rounds, the false one included.
        std::optional<bool> answer;
        TypeParam::confirm(this->skin, "Delete", "Sure?", "Delete it", [&](bool confirmed) { answer = confirmed; });
        auto* dialog = this->template open<typename TypeParam::ConfirmDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->confirmButton()->label(), "Delete");
        EXPECT_EQ(dialog->cancelButton()->label(), "Cancel");
        tap(yes ? dialog->confirmButton() : dialog->cancelButton());
        EXPECT_EQ(this->template open<typename TypeParam::ConfirmDialog>(), nullptr);
        EXPECT_EQ(answer, yes);
    }
}

// Adds a playing track and an opener for the export dialog to the common fixture. Tests call
// withNewEngine() first, since it replaces the controller and the skin, and openExport()
// afterwards; pointers to dialogs or views taken before withNewEngine() are no longer valid.
template <typename Skin> class ExportDialogs : public Dialogs<Skin> {
protected:
    // A track that plays, and an export that runs once started.
    void playingTrack() {
        // The queue, the details and the status are set on the fake before playIndex() and
        // refresh(), so that the controller finds a consistent playing track when it reads them.
        this->queueUp({"/m/a.nsf"});
        this->setDetails(4, "Tune", 1);
        this->setStatus(PlaybackState::playing, 0, 1, 10.0, 100.0);
        this->controller->playIndex(0);
        this->controller->refresh();
        // Prepares the reply for later: nothing is exported yet, but once a test starts an export
        // the engine already reports it as running.
        this->setExportStatus(true);
    }

    // A controller on an engine opened anew, with the track playing.
    void withNewEngine() {
        // remake() builds a new controller and view, so the track is queued after it. Anything the
        // engine reports at opening has to be set on the fake before this call.
        this->remake();
        this->skin->show();
        playingTrack();
        this->showAt(1440, 900);
    }

    // Opens the dialog for the current controller and returns it, or null when none came up, so
    // callers assert on the result before using it.
    typename Skin::ExportDialog* openExport() {
        Skin::showExport(this->skin, *this->controller);
        return this->template open<typename Skin::ExportDialog>();
    }
};
TYPED_TEST_SUITE(ExportDialogs, Skins, SkinNames);

TYPED_TEST(ExportDialogs, OffersMp3OnlyWithTheEncoderAndAsHeardOnlyWhenItDiffers) {
    // The Vividtone row depends on what is heard: 0.35 shows it, but the same 0.35 while comparing
    // does not. A soloed channel brings up the channels row by itself, with Vividtone at 0.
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
        this->fake.setNumber("qz_can_export_mp3", c.encoder);
        this->withNewEngine();
        this->controller->setVividtone(c.vividtone);
        // The controller offers a toggle here and no setter, so the test toggles only when the
        // present state differs from the wanted one. The solo step below works the same way
        // through channelsChanged().
        if (c.comparing != this->controller->comparing()) {
            this->controller->toggleVividtoneCompare();
        }
        if (c.solo != this->controller->channelsChanged()) {
            this->controller->toggleChannelSolo(1);
        }
        auto* dialog = this->openExport();
        ASSERT_NE(dialog, nullptr);
        // isVisibleTo(dialog) asks whether the option would show whenever the dialog does, so the
        // answer does not depend on the state of the windows above it.
        EXPECT_EQ(dialog->mp3Option()->isVisibleTo(dialog), c.encoder != 0);
        // The format selected at first follows the encoder: MP3 when it is present, otherwise WAV.
        // The dialog is opened anew for each case, so this is its starting state and not an
        // earlier choice.
        EXPECT_EQ(dialog->mp3(), c.encoder != 0);
        EXPECT_EQ(dialog->wavOption()->selected(), c.encoder == 0);
        EXPECT_EQ(dialog->vividtoneOption()->isVisibleTo(dialog), c.vividtoneShown);
        EXPECT_EQ(dialog->channelsOption()->isVisibleTo(dialog), c.channelsShown);
        if (c.vividtoneShown) {
            EXPECT_EQ(dialog->vividtoneOption()->label(), "With Vividtone at 35%");
            // The option starts checked, so an export sounds as heard unless the user opts out;
            // one tap unchecks it.
            EXPECT_TRUE(checkedOf(dialog->vividtoneOption()));
            tap(dialog->vividtoneOption());
            EXPECT_FALSE(checkedOf(dialog->vividtoneOption()));
        }
        // Only its own buttons close it.
        this->tapOutside();
        // Compares with the same pointer, so a dialog that closed and was replaced would fail too.
        // It asserts because the next line taps a button of this dialog.
        ASSERT_EQ(this->template open<typename TypeParam::ExportDialog>(), dialog);
        tap(dialog->cancelButton());
        EXPECT_EQ(this->template open<typename TypeParam::ExportDialog>(), nullptr);
    }
}

TYPED_TEST(ExportDialogs, ShowsTheProgressAndHowItEnded) {
    // Without the encoder the dialog starts on WAV, which fixes the kind of file that the export
    // call below asks for.
    this->fake.setNumber("qz_can_export_mp3", 0);
    this->withNewEngine();
    // The engine's own message is in Italian. A cancelled export shows the dialog's own words in
    // its place, a failed one opens with the dialog's introduction, and a finished one names the
    // file written.
    const struct {
        const char* label;
        bool cancel;
        bool failed;
        const char* error;
        QString outcome;
    } endings[] = {
        {"cancelled", true, false, "esportazione annullata", "Export canceled"},
        {"failed", false, true, "formato sconosciuto", "That didn't work: "},
        {"finished", false, false, "", "/out/tune.wav"},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.label);
        // The previous round left the engine reporting an ended export, so it is set back to
        // running before the next one starts.
        this->setExportStatus(true);
        auto* dialog = this->openExport();
        ASSERT_NE(dialog, nullptr);
        // The reply has to be in place before the tap, because the button asks for the file name
        // first and starts the export with the answer.
        this->replies["saveFile"] = "/out/tune.wav";
        tap(dialog->exportButton());
        // The file name arrives through the event loop, so the job does not exist yet when tap()
        // returns. Reading the export call without this wait could find none, or the previous
        // round's.
        ASSERT_TRUE(processUntil([&] { return this->controller->exportJob().has_value(); }));
        // back() picks the latest call, since earlier rounds have recorded calls of the same name.
        // Argument 4 is the path that the file dialog answered.
        EXPECT_EQ(this->callsNamed("qz_engine_export").back()[4], "/out/tune.wav") << "no MP3 encoder: WAV";
        this->setExportStatus(true, false, false, 2.5);
        this->controller->refresh();
        EXPECT_TRUE(dialog->progressText()->isVisibleTo(dialog));
        // 2.5 of a total of 10 is 0.25, which a double holds exactly, so the plain comparison
        // needs no tolerance.
        EXPECT_EQ(dialog->progress()->fraction(), 0.25);
        EXPECT_FALSE(dialog->exportButton()->isVisibleTo(dialog));
        // The stop button only asks for the end. The dialog stays up and shows the outcome after
        // the engine has reported that the export stopped, which the status set below does.
        if (ending.cancel) {
            tap(dialog->stopButton());
            EXPECT_EQ(this->template open<typename TypeParam::ExportDialog>(), dialog)
                << "cancelling keeps the dialog open";
        }
        // The error text has to be set before refresh(), the step at which the controller learns
        // that the export ended and the dialog writes its outcome.
        this->fake.setText("qz_engine_export_error", ending.error);
        this->setExportStatus(false, ending.failed, ending.cancel, 10.0);
        this->controller->refresh();
        EXPECT_TRUE(dialog->outcome()->isVisibleTo(dialog));
        EXPECT_TRUE(dialog->outcome()->text().contains(ending.outcome)) << dialog->outcome()->text().toStdString();
        const bool finished = !ending.failed && !ending.cancel;
        // Both sides are booleans, so this checks the colour in both directions. In the modern
        // skin the cancelled and the failed export are in the error colour and the finished one is
        // not; in the retro skin none of the three is.
        EXPECT_EQ(dialog->outcome()->style().color == modern::Palette::errorText,
                  TypeParam::coloursFailures && !finished);
        EXPECT_TRUE(dialog->doneButton()->isVisibleTo(dialog));
        EXPECT_FALSE(dialog->stopButton()->isVisibleTo(dialog));
        // Not even the ended export closes by a tap outside.
        this->tapOutside();
        ASSERT_EQ(this->template open<typename TypeParam::ExportDialog>(), dialog);
        tap(dialog->doneButton());
        EXPECT_EQ(this->template open<typename TypeParam::ExportDialog>(), nullptr);
        // Done also clears the controller's job. If it stayed, the wait for a job in the next
        // round would succeed at once, before the new export had started.
        EXPECT_FALSE(this->controller->exportJob().has_value());
        this->fake.setText("qz_engine_export_error", "");
    }
}

// The export stops playback, and the engine then tells no subsong: the name line still says which one
// is being written, until the dialog closes.
TYPED_TEST(ExportDialogs, TheNameKeepsItsSubsongWhileTheExportRunsAndAfter) {
    this->fake.setNumber("qz_can_export_mp3", 0);
    this->withNewEngine();
    this->setDetails(4, "Tune", 3);
    // Subsong 1 of 3, counted from 0, is the second one, so the name below is built with
    // subsongNumber(2).
    this->setStatus(PlaybackState::playing, 1, 3, 10.0, 100.0);
    this->controller->refresh();
    const QString name = "Tune (" + this->catalogue("en")->subsongNumber(2) + ")";
    auto* dialog = this->openExport();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->name()->text(), name);

    this->replies["saveFile"] = "/out/tune.wav";
    tap(dialog->exportButton());
    ASSERT_TRUE(processUntil([&] { return this->controller->exportJob().has_value(); }));
    // Reproduces what the engine reports while it exports: playback is idle and no subsong is
    // given. A name built from the current status would lose its number at the next refresh().
    this->setStatus(PlaybackState::idle);
    this->setExportStatus(true, false, false, 2.5);
    this->controller->refresh();
    ASSERT_TRUE(dialog->progressText()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->name()->text(), name);

    this->setExportStatus(false, false, false, 10.0);
    this->controller->refresh();
    ASSERT_TRUE(dialog->outcome()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->name()->text(), name);
    tap(dialog->doneButton());
    EXPECT_EQ(this->template open<typename TypeParam::ExportDialog>(), nullptr);
    // Playback is still idle here, so with the dialog closed the name is the bare title without a
    // subsong.
    EXPECT_EQ(this->controller->exportName(), "Tune") << "afterwards the name follows what plays";
}

// An open dialog stands at the height its texts need in each language, the body not scrolling while
// the window has room.
TYPED_TEST(Dialogs, AnOpenDialogFitsItsTextsAgainWhenTheLanguageChanges) {
    // The window is 1400 high so that the dialogs have room to grow. In a lower window the body
    // might have to scroll, and the height checks below would not hold.
    this->showAt(960, 1400);
    for (const bool exporting : {false, true}) {
        SCOPED_TRACE(exporting ? "export" : "settings");
        QWidget* dialog = nullptr;
        if (exporting) {
            TypeParam::showExport(this->skin, *this->controller);
            dialog = this->template open<typename TypeParam::ExportDialog>();
        } else {
            TypeParam::showSettings(this->skin, *this->controller);
            dialog = this->template open<typename TypeParam::SettingsDialog>();
        }
        ASSERT_NE(dialog, nullptr);
        // childrenOf() goes by dynamic_cast and so finds the frame base class whatever skin
        // derives from it. Exactly one frame is expected, and frames[0] relies on that.
        const std::vector<DialogFrameBase*> frames = childrenOf<DialogFrameBase>(dialog);
        ASSERT_EQ(frames.size(), 1U);
        DialogFrameBase* frame = frames[0];
        QWidget* body = frame->body();
        auto* scroller = frame->findChild<QScrollArea*>();
        std::set<int> heights;
        // English comes first and last, so the dialog has to return to its first measure after the
        // other languages, and not only grow with longer texts.
        for (const char* language : {"en", "fr", "ja", "de", "en"}) {
            SCOPED_TRACE(language);
            const auto texts = std::shared_ptr<const AppLocalizations>(this->catalogue(language));
            // The catalogue goes in before setLanguage(), since the views read it again when the
            // controller notifies them. In the other order they would pick up the previous
            // language's texts.
            provideAppLocalizations(this->window.get(), texts);
            this->controller->setLanguage(language);
            this->settle();
            EXPECT_EQ(frame->title(), exporting ? texts->exportTitle() : texts->settings());
            // Three heights have to agree: the frame has what its width demands, the dialog is no
            // taller than the frame, and the scroll area equals its body. The scroll bar then has
            // no range, so its maximum is 0.
            EXPECT_EQ(frame->height(), frame->heightForWidth(frame->width()));
            EXPECT_EQ(dialog->height(), frame->height());
            // A body whose height depends on its width, as with wrapped text, is asked for the
            // height at its present width. Otherwise its size hint is the measure.
            EXPECT_EQ(scroller->height(),
                      body->hasHeightForWidth() ? body->heightForWidth(body->width()) : body->sizeHint().height());
            EXPECT_EQ(scroller->verticalScrollBar()->maximum(), 0);
            heights.insert(dialog->height());
        }
        // At this width the modern settings' texts take other heights in other languages.
        if (!exporting && std::string_view(TypeParam::name) == "modern") {
            // More than one distinct height shows that the dialog really was laid out again.
            // Without this, a dialog whose texts never changed its size would satisfy the test as
            // well.
            EXPECT_GT(heights.size(), 1U);
        }
        // finish() closes the overlay directly. A tap outside would do for the settings, but the
        // export dialog ignores it.
        OverlayHost::of(dialog)->finish();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// As in the program: the view that provides the catalogue fills the runner's window, which provides none.
TYPED_TEST(Dialogs, TheExportAndSettingsDialogsSpeakTheApplicationsLanguageInsideTheRunnersWindow) {
    QWidget runner;
    this->window->setParent(&runner);
    // Declared after runner and so destroyed before it: the window leaves the runner first.
    // Otherwise the runner would delete its child, and the fixture's unique_ptr would delete the
    // same window again.
    const auto back = qScopeGuard([this] { this->window->setParent(nullptr); });
    this->controller->setLanguage(QStringLiteral("ja"));
    const std::shared_ptr<const AppLocalizations> japanese = this->catalogue("ja");
    provideAppLocalizations(this->window.get(), japanese);
    runner.resize(1440, 900);
    this->window->resize(1440, 900);
    this->skin->resize(1440, 900);
    // Giving a widget a new parent hides it, so the window has to be shown again explicitly;
    // showing the runner alone would leave it hidden.
    this->window->show();
    runner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&runner));
    const struct {
        const char* name;
        std::function<void()> open;
        QString title;
    } openers[] = {
        {"settings", [&] { TypeParam::showSettings(this->skin, *this->controller); }, japanese->settings()},
        {"export", [&] { TypeParam::showExport(this->skin, *this->controller); }, japanese->exportTitle()},
    };
    for (const auto& dialog : openers) {
        SCOPED_TRACE(dialog.name);
        ASSERT_NO_THROW(dialog.open());
        // The search starts at the runner, so it finds the overlay whichever of the two windows it
        // was put in. The check on its parent below then tells them apart.
        auto* host = runner.findChild<OverlayHost*>();
        ASSERT_NE(host, nullptr);
        // The overlay has to hang on the window that was given the Japanese catalogue and not on
        // the runner above it, which has none. The title check depends on the same thing.
        EXPECT_EQ(host->parentWidget(), this->window.get());
        const std::vector<DialogFrameBase*> frames = childrenOf<DialogFrameBase>(host);
        ASSERT_EQ(frames.size(), 1U);
        EXPECT_EQ(frames[0]->title(), dialog.title);
        host->finish();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TYPED_TEST(Dialogs, TheMiniPlayerChoiceShowsOnlyWhereThereIsATray) {
    this->showAt(1440, 900);
    TypeParam::showSettings(this->skin, *this->controller);
    auto* dialog = this->template open<typename TypeParam::SettingsDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->miniPlayerSection()->isVisibleTo(dialog));
    tap(dialog->miniPlayerOption());
    EXPECT_TRUE(this->controller->miniPlayer());
    EXPECT_TRUE(checkedOf(dialog->miniPlayerOption()));
    this->tapOutside();
    EXPECT_EQ(this->template open<typename TypeParam::SettingsDialog>(), nullptr);

    // The views hold the old controller, so they go before it is replaced. Until makeSkin() runs,
    // skin points to a deleted view and must not be used.
    this->window.reset();
    this->controller =
        std::make_unique<PlayerController>(FfiPlayerCore::open(), false, nullptr, nullptr, this->bus.appMessenger());
    this->makeSkin();
    this->showAt(1440, 900);
    TypeParam::showSettings(this->skin, *this->controller);
    dialog = this->template open<typename TypeParam::SettingsDialog>();
    ASSERT_NE(dialog, nullptr);
    // The section is hidden with this controller, while the dialog itself opens as before; the
    // fixture's own controller showed it in the first half.
    EXPECT_FALSE(dialog->miniPlayerSection()->isVisibleTo(dialog));
}

TYPED_TEST(Dialogs, TheCustomSoundFontChoiceOpensTheFileDialogUntilOneIsSet) {
    this->showAt(1440, 900);
    TypeParam::showSettings(this->skin, *this->controller);
    auto* dialog = this->template open<typename TypeParam::SettingsDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->soundFontSection()->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->includedOption()->selected());
    EXPECT_EQ(dialog->customOption()->label(), this->catalogue("en")->soundFontOther());

    // Drops the requests recorded so far, so that the count of 1 below is the request made by this
    // tap.
    this->dialogs.clear();
    this->replies["openFiles"] = embed::ChannelList{"/sf/Arachno.sf2"};
    tap(dialog->customOption());
    // The chosen path comes back through the event loop, so the controller's value is waited for
    // before the option's state and label are read.
    ASSERT_TRUE(processUntil([&] { return !this->controller->customSoundFont().isEmpty(); }));
    ASSERT_EQ(this->dialogs.size(), 1U);
    EXPECT_EQ(this->dialogs[0].method, "openFiles");
    EXPECT_TRUE(dialog->customOption()->selected());
    EXPECT_TRUE(dialog->customOption()->label().contains("Arachno"));

    // Once set, the option selects it without asking.
    tap(dialog->fmOption());
    EXPECT_TRUE(dialog->fmOption()->selected());
    EXPECT_FALSE(dialog->customOption()->selected());
    tap(dialog->customOption());
    // That nothing happens cannot be waited for as a condition. A short run of the event loop
    // gives an unwanted file request time to arrive before the count is checked.
    QTest::qWait(20);
    EXPECT_EQ(this->dialogs.size(), 1U);
    EXPECT_EQ(this->controller->soundFontChoice(), SoundFontChoice::custom);
}

// The Roland section shows with modules; its Sound Canvas choice only when one is available.
TYPED_TEST(Dialogs, TheRolandSectionOffersTheSoundCanvasesThatAreAvailable) {
    // In the first case the MT-32 is available but belongs to family "la", and the "sc" module is
    // not available, so the section shows without its Sound Canvas block. In the second case both
    // modules qualify.
    const struct {
        const char* label;
        const char* devices;
        std::size_t canvases;
    } cases[] = {
        {"none available",
         R"([{"name":"MT-32","family":"la","available":true},)"
         R"({"name":"SC-55","family":"sc","available":false}])",
         0},
        {"two Sound Canvases",
         R"([{"name":"SC-55","family":"sc","available":true},)"
         R"({"name":"SC-88","family":"sc","available":true}])",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        this->fake.setText("qz_engine_roland_devices", c.devices);
        this->remake();
        this->showAt(1440, 900);
        TypeParam::showSettings(this->skin, *this->controller);
        auto* dialog = this->template open<typename TypeParam::SettingsDialog>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->rolandSection()->isVisibleTo(dialog));
        EXPECT_EQ(dialog->romFolder()->text(), this->catalogue("en")->noFolderChosen());
        EXPECT_FALSE(dialog->rolandSummary()->text().isEmpty());
        EXPECT_EQ(dialog->soundCanvasBlock()->isVisibleTo(dialog), c.canvases > 0);
        if (c.canvases > 0) {
            // The two skins name their rows differently and keep them in different types. if
            // constexpr in a lambda called on the spot compiles just the accessor that the skin
            // has, and rows takes the type it returns.
            const auto rows = [&] {
                if constexpr (std::is_same_v<TypeParam, RetroSkin>) {
                    return dialog->canvasRows();
                } else {
                    return dialog->canvasPills();
                }
            }();
            // The automatic choice comes first, so two modules make three rows, and rows[2] is the
            // second module, SC-88.
            ASSERT_EQ(rows.size(), c.canvases + 1);
            EXPECT_TRUE(rows[0]->label().contains("SC-55")) << "automatic names the first one";
            EXPECT_TRUE(rows[0]->selected());
            tap(rows[2]);
            EXPECT_EQ(this->controller->rolandDevice(), "SC-88");
            EXPECT_TRUE(rows[2]->selected());
            EXPECT_FALSE(rows[0]->selected());
        }
        this->tapOutside();
    }
    this->fake.setText("qz_engine_roland_devices", "[]");
}

// Modules the engine lists but can never play are not offered.
TYPED_TEST(Dialogs, TheRolandSectionNeedsAnEngineThatCanPlayTheModules) {
    // One module that is listed but not available in both rounds, so the section's presence can
    // depend only on whether the engine can emulate.
    this->fake.setText("qz_engine_roland_devices", R"([{"name":"SC-55","family":"gs","available":false}])");
    for (const bool emulates : {false, true}) {
        SCOPED_TRACE(emulates);
        this->fake.setNumber("qz_can_emulate_roland", emulates ? 1 : 0);
        this->remake();
        this->showAt(1440, 900);
        TypeParam::showSettings(this->skin, *this->controller);
        auto* dialog = this->template open<typename TypeParam::SettingsDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->rolandSection()->isVisibleTo(dialog), emulates);
        // Serves as the control: this section shows in both rounds, so a missing Roland section is
        // not due to a dialog that failed to build.
        EXPECT_TRUE(dialog->soundFontSection()->isVisibleTo(dialog));
        this->tapOutside();
    }
    this->fake.setText("qz_engine_roland_devices", "[]");
}

// The middle of what is drawn inside the rectangle: the rows holding a pixel that stands out from the
// colour at the rectangle's top left corner.
double inkMiddle(const QImage& image, const QRect& rect) {
    // The corner pixel is taken as the background, so nothing may be drawn there, and the
    // rectangle has to lie inside the image.
    const QColor ground = image.pixelColor(rect.topLeft());
    int first = -1;
    int last = -1;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The differences of the three channels are added up and have to exceed 90, which
            // leaves out faint smoothing at the edges of letters. 30 in each channel makes 90 and
            // does not count; one more does.
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                    std::abs(c.blue() - ground.blue()) >
                90) {
                // first is set once and last moves on with each row that holds ink. One such pixel
                // settles a row, so the scan breaks off to the next.
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    // The added 1 gives the middle between the outer edges of the rows: rows 10 to 19 give (10 +
    // 19 + 1) / 2 = 15, the same as top + height / 2 for a box of height 10 at 10. With nothing
    // drawn the result is -1.
    return first < 0 ? -1.0 : (first + last + 1) / 2.0;
}

// With no ROM folder chosen yet, its words stand level with the button beside them.
TYPED_TEST(Dialogs, NoFolderChosenStandsLevelWithItsButton) {
    this->fake.setText("qz_engine_roland_devices", R"([{"name":"SC-55","family":"gs","available":false}])");
    this->remake();
    this->showAt(1440, 900);
    TypeParam::showSettings(this->skin, *this->controller);
    auto* dialog = this->template open<typename TypeParam::SettingsDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->romFolder()->text(), this->catalogue("en")->noFolderChosen());
    this->settle();
    const QImage shot = logicalGrab(*dialog);
    // Converts a nested widget's place into the dialog's coordinates, in which the grabbed image
    // is read too. geometry() would be relative to the direct parent only.
    const auto placed = [dialog](const QWidget* view) { return QRect(view->mapTo(dialog, QPoint()), view->size()); };
    const double words = inkMiddle(shot, placed(dialog->romFolder()));
    const QRect button = placed(dialog->romFolderButton());
    // Rules out the -1 that inkMiddle() returns for an empty area, which would otherwise show up
    // as a puzzling misalignment.
    ASSERT_GE(words, 0.0) << "the words are drawn";
    // The words are measured by their pixels, because a label's box may hold empty space that
    // hides a misalignment, and the button by its box. Two pixels are allowed for the shape of the
    // letters.
    EXPECT_NEAR(words, button.top() + button.height() / 2.0, 2.0);
    this->screenshot(std::string(TypeParam::name) + "-settings-rom-folder");
    this->fake.setText("qz_engine_roland_devices", "[]");
}

// The SoundFont beside the program is a link to the system's: it is named after the file it leads to.
TYPED_TEST(Dialogs, TheIncludedSoundFontIsNamedAfterItsFile) {
    const TempDir folder;
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the link to it is made.
    std::ofstream(folder.path() / "GeneralUser-GS.sf2") << "sfbk";
    // The target is a bare file name, which a symbolic link resolves against its own folder, so it
    // leads to the file just written.
    std::filesystem::create_symlink("GeneralUser-GS.sf2", folder.path() / "default.sf2");
    // Dashes and underscores become spaces, and only the last extension goes, so "Arachno_1.0.sf2"
    // keeps the dot in "1.0". Its path does not exist, which shows that a name is still made when
    // there is no file to follow.
    const struct {
        std::string path;
        const char* name;
    } cases[] = {
        {(folder.path() / "default.sf2").string(), "GeneralUser GS"},
        {(folder.path() / "GeneralUser-GS.sf2").string(), "GeneralUser GS"},
        {"/sf/missing/Arachno_1.0.sf2", "Arachno 1.0"},
    };
    const auto english = this->catalogue("en");
    // With a module listed but not available, the Roland summary also names the SoundFont, so the
    // test can check that both places use the same name.
    this->fake.setText("qz_engine_roland_devices", R"([{"name":"SC-55","family":"gs","available":false}])");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        this->fake.setText("qz_engine_soundfont", c.path.c_str());
        this->remake();
        this->showAt(1440, 900);
        TypeParam::showSettings(this->skin, *this->controller);
        auto* dialog = this->template open<typename TypeParam::SettingsDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->includedOption()->label(), english->soundFontIncluded(c.name));
        EXPECT_EQ(dialog->rolandSummary()->text(), english->rolandMissingSoundFont(c.name));
        this->tapOutside();
    }
    this->fake.setText("qz_engine_roland_devices", "[]");
    this->fake.setText("qz_engine_soundfont", "/sf/default.sf2");
}

} // namespace

namespace {

using ModernDialogs = Dialogs<ModernSkin>;
using RetroDialogs = Dialogs<RetroSkin>;

// Whether a menu entry's leading slot holds a mark.
bool marked(const QIcon& icon) {
    // An icon without a picture gives an empty image, so the loops do not run and the result is
    // false. Otherwise one pixel that is not fully transparent counts as a mark.
    const QImage image = icon.pixmap(QSize(16, 16)).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() > 0) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(ModernDialogs, TheLanguagePillsApplyAtOnce) {
    showAt(1440, 900);
    skin->header()->settingsButton()->press();
    auto* dialog = open<modern::SettingsDialog>();
    ASSERT_NE(dialog, nullptr);
    const auto& pills = dialog->languagePills();
    // The automatic entry and eight languages. The pills used below are taken by position, so a
    // change in the list's order or length has to be followed here.
    ASSERT_EQ(pills.size(), 9U);
    EXPECT_EQ(pills[0]->label(), "Automatic (English)");
    EXPECT_EQ(pills[1]->label(), "Italiano");
    EXPECT_TRUE(pills[0]->selected());
    pills[1]->press();
    EXPECT_EQ(controller->language(), "it");
    // The same pills are read again after the press: the selection moves within the open dialog,
    // without Done having been pressed.
    EXPECT_TRUE(pills[1]->selected());
    EXPECT_FALSE(pills[0]->selected());
    buttonLabelled<modern::DialogButton>(dialog, "Done")->press();
    EXPECT_EQ(open<modern::SettingsDialog>(), nullptr);
}

TEST_F(ModernDialogs, TheTransportOffersThePlaylistMenuWithALibraryAndTheExport) {
    setDetails(2, "Tune", 5);
    queueUp({"/m/a.nsf"});
    controller->playIndex(0);
    // Subsong 3 of 5, counted from 0. The entry added to the playlist further down has to carry
    // this 3 and not the whole file.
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
    // The first entry adds to the playlist "Mix" created above. Running its action directly tests
    // the effect without opening a menu on screen.
    entries[0].action();
    const std::int64_t id = controller->playlists()[0].id;
    ASSERT_EQ(library->lists[id].size(), 1U);
    EXPECT_EQ(library->lists[id][0].subsong, 3) << "the subsong that plays";
    transport->exportButton()->press();
    EXPECT_NE(open<modern::ExportDialog>(), nullptr);
}

// The language is a pop-up menu with a check on the value in use; the automatic entry stores "" and
// names the language it gives now.
TEST_F(RetroDialogs, TheLanguageMenuChecksTheValueInUseAndAppliesAChoice) {
    showAt(1440, 900);
    tap(skin->menuBar()->settingsItem());
    auto* dialog = open<retro::SettingsDialog>();
    ASSERT_NE(dialog, nullptr);
    retro::PopUpMenu* menu = dialog->languageMenu();
    // The order matters: every choice differs from the one in use before it. The language starts
    // as automatic, so English, Italian and the return to "" are all real changes, and each round
    // checks the mark left by the one before.
    const struct {
        int entry;
        QString stored;
        QString label;
    } choices[] = {{2, "en", "English"}, {1, "it", "Italiano"}, {0, "", "Automatic (English)"}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.label.toStdString());
        menu->click();
        ASSERT_NE(menu->menu(), nullptr);
        const QList<QAction*> entries = menu->menu()->actions();
        ASSERT_EQ(entries.size(), 9);
        const std::vector<SettingsChoice> languages = languageChoices(*catalogue("en"), *controller);
        for (int i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i]->text(), languages[static_cast<std::size_t>(i)].label);
            // Checks both directions for each entry: the one in use has to be marked and the
            // others must not be. On the first round that is the automatic entry, whose value is
            // "".
            EXPECT_EQ(marked(entries[i]->icon()),
                      controller->language() == languages[static_cast<std::size_t>(i)].value)
                << "the check marks the value in use";
        }
        // Triggering an action from code does not close its menu as a click would, so the menu is
        // closed explicitly before the next round opens it again.
        entries[choice.entry]->trigger();
        menu->menu()->close();
        settle();
        EXPECT_EQ(controller->language(), choice.stored);
        EXPECT_EQ(menu->accessibleName(), choice.label);
    }
}

TEST_F(RetroDialogs, TheMenuBarOpensTheSettingsAndTheExport) {
    // A track is queued and played first, so that there is something to export when the menu bar's
    // export item is looked for below.
    queueUp({"/m/a.nsf"});
    controller->playIndex(0);
    showAt(1440, 900);
    tap(skin->menuBar()->settingsItem());
    auto* settings = open<retro::SettingsDialog>();
    ASSERT_NE(settings, nullptr);
    tap(settings->doneButton());
    EXPECT_EQ(open<retro::SettingsDialog>(), nullptr);

    ASSERT_TRUE(skin->menuBar()->exportItem()->isVisible());
    tap(skin->menuBar()->exportItem());
    auto* exporting = open<retro::ExportDialog>();
    ASSERT_NE(exporting, nullptr);
    tapOutside();
    EXPECT_EQ(open<retro::ExportDialog>(), exporting) << "a tap outside never closes the export";
    tap(exporting->cancelButton());
    EXPECT_EQ(open<retro::ExportDialog>(), nullptr);
}

// Cancel is the primary button where it stands alone or guards a confirmation.
TEST_F(RetroDialogs, CancelIsPrimaryWhenAloneOrBeforeAConfirmation) {
    showAt(1440, 900);
    // With a known count the options answer by themselves and Cancel is the one button, hence
    // primary. With an unknown count a second button accepts the typed number, and that one is
    // primary in place of Cancel.
    const struct {
        const char* label;
        std::optional<std::vector<std::optional<double>>> durations;
        bool cancelPrimary;
    } cases[] = {{"known count", std::vector<std::optional<double>>{1.0, 2.0}, true},
                 {"unknown count", std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        retro::openSubsongDialog(skin, track(), c.durations, [](std::optional<SubsongChoice>) {});
        auto* dialog = open<retro::SubsongDialog>();
        ASSERT_NE(dialog, nullptr);
        const auto buttons = childrenOf<retro::DialogButton>(dialog);
        ASSERT_EQ(buttons.size(), c.cancelPrimary ? 1U : 2U);
        for (retro::DialogButton* button : buttons) {
            // For Cancel the expectation is the case's own value; a button with another label has
            // to be primary whenever it is there.
            EXPECT_EQ(button->primary(), button->label() == "Cancel" ? c.cancelPrimary : true)
                << button->label().toStdString();
        }
        tapOutside();
    }
    retro::confirm(skin, "Delete", "Sure?", "Delete it", [](bool) {});
    auto* confirmation = open<retro::ConfirmDialog>();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_TRUE(confirmation->cancelButton()->primary());
    EXPECT_FALSE(confirmation->confirmButton()->primary());
    tapOutside();
}

// Each dialog of the retro skin as it is on screen, in English and in Japanese, for a person to look at.
TEST_F(RetroDialogs, EachDialogIsSavedAsAScreenshot) {
    // An available Sound Canvas and the MP3 encoder bring up parts of the settings and export
    // dialogs that would otherwise stay hidden, so the pictures show them. Both are set before
    // remake(), which opens the engine.
    fake.setText("qz_engine_roland_devices", R"([{"name":"SC-55","family":"sc","available":true}])");
    fake.setNumber("qz_can_export_mp3", 1);
    remake();
    queueUp({"/m/chip/alpha.nsf"});
    setDetails(4, "Alpha", 3);
    setStatus(PlaybackState::playing, 0, 3, 10.0, 100.0);
    controller->playIndex(0);
    // Vividtone above 0 makes the export dialog show its row for it.
    controller->setVividtone(0.4);
    controller->refresh();
    for (const char* language : {"en", "ja"}) {
        SCOPED_TRACE(language);
        speak(language);
        showAt(1440, 900);
        const std::string suffix = std::string("-") + language;
        // Refers to the catalogue that speak() has just given the window. The next speak()
        // replaces that catalogue, so the reference is taken anew in each round and must not
        // outlive it.
        const AppLocalizations& texts = l10n(skin);
        const struct {
            const char* name;
            std::function<void()> open;
        } shots[] = {
            {"settings", [&] { retro::showSettings(skin, *controller); }},
            {"export", [&] { retro::showExport(skin, *controller); }},
            {"name", [&] { retro::askName(skin, texts.create(), texts.newPlaylist(), [](std::optional<QString>) {}); }},
            {"subsongs",
             [&] {
                 retro::openSubsongDialog(skin, track(1), std::vector<std::optional<double>>{65.0, std::nullopt, 125.4},
                                          [](std::optional<SubsongChoice>) {});
             }},
            {"subsong-number",
             [&] { retro::openSubsongDialog(skin, track(), std::nullopt, [](std::optional<SubsongChoice>) {}); }},
            {"confirm",
             [&] {
                 retro::confirm(skin, texts.delete_(), texts.deletePlaylistMessage(), texts.deletePlaylistTitle("Mix"),
                                [](bool) {});
             }},
        };
        for (const auto& shot : shots) {
            SCOPED_TRACE(shot.name);
            shot.open();
            // Asserted because the code below uses the host without a check, and because a picture
            // without a dialog would otherwise be saved unnoticed.
            ASSERT_NE(window->findChild<OverlayHost*>(), nullptr);
            screenshot(std::string("retro-dialog-") + shot.name + suffix);
            auto* host = window->findChild<OverlayHost*>();
            // The export dialog closes through its own button, so it is cancelled; the others are
            // dismissed like a tap outside, without a result.
            if (auto* exporting = host->findChild<retro::ExportDialog*>()) {
                tap(exporting->cancelButton());
            } else {
                host->dismiss();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The overlay has to be gone before the next shot, or findChild() could return the old
            // one and the picture would show two dialogs.
            EXPECT_EQ(window->findChild<OverlayHost*>(), nullptr);
        }
    }
    fake.setText("qz_engine_roland_devices", "[]");
}

} // namespace
