/*
 * Drives the update dialogs of both skins from the outside: a local feed server hands out a signed
 * manifest and an installer, taps and checks move the updater through its stages, and the tests
 * compare the dialog's texts, buttons and progress with the stage reached. The typed fixture owns
 * the server, the key and the updater, and gives the skin under test a plain pointer to the
 * updater. A test puts its answers on the server before it starts a check, then runs the event
 * loop until the awaited stage or dialog appears. The retro skin also has its layout measured,
 * since its dialog must fit its text.
 */
#include "BothSkins.h"

#include "app/update/FeedServer.h"
#include "app/update/UpdateTesting.h"

#include "skins/TextView.h"
#include "skins/modern/Header.h"
#include "skins/modern/UpdateBadge.h"
#include "skins/modern/VersionLabel.h"
#include "skins/retro/HelloBody.h"
#include "skins/retro/HelloWindow.h"
#include "skins/retro/MenuBar.h"
#include "skins/retro/MenuItem.h"
#include "skins/retro/DialogFrame.h"
#include "skins/retro/Palette.h"
#include "skins/retro/UpdateHint.h"
#include "support/Fixtures.h"
#include "support/LogicalGrab.h"
#include "update/Updates.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace qz::test;

namespace {

// A change reaches a dialog's frame through layout requests posted one after another: runs events
// until none is left.
void settleLayouts() {
    // The 1000 ms is an upper bound, not a wait: the call returns as soon as nothing is pending.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
}

// Whether the retro dialog shows all it holds: its body and its notes have their height for their width.
bool fitted(const retro::UpdateDialog* dialog) {
    // Asks for equality, so a widget that is too short (text cut) fails just as one that is too
    // tall (stretched). The notes are measured on the label's parent, the content inside the
    // scroll box, so long notes can pass although the box itself shows a part of them.
    for (const QWidget* content : {dialog->frame()->body(), dialog->notes()->parentWidget()}) {
        if (content->height() != content->heightForWidth(content->width())) {
            return false;
        }
    }
    return true;
}

// A skin with an updater reading the test's feed server.
template <typename Skin> class UpdateScreens : public BothSkinsTest<Skin> {
protected:
    // The base has to be set up first, because the skin is then remade around the new updater. The
    // fixture keeps ownership and passes on a raw pointer.
    void SetUp() override {
        BothSkinsTest<Skin>::SetUp();
        const QString folder = QFile::decodeName((temp.path() / "quaverlark-update").c_str());
        updates = std::make_unique<Updates>(std::make_unique<Updater>(server.url(QStringLiteral("/updates/")),
                                                                      key.publicKey(), folder, [](const QString&) {}),
                                            [] {});
        this->remake(updates.get());
    }

    // Goes in reverse of the set-up: the window and the controller were made with a raw pointer to
    // the updater, so they must be gone before it is destroyed.
    void TearDown() override {
        this->window.reset();
        this->controller.reset();
        updates.reset();
        BothSkinsTest<Skin>::TearDown();
    }

    // Puts up both answers an update needs, the manifest and the installer it describes. With
    // stallAfter set, the server stops after that many bytes and so holds a download midway. Empty
    // notes keep the text manifestFor gives, which the first test reads as "Faster."
    void serveUpdate(const QByteArray& installer, std::optional<qsizetype> stallAfter = std::nullopt,
                     const QString& notes = {}) {
        UpdateManifest found = manifestFor(installer);
        if (!notes.isEmpty()) {
            found.notes = notes;
        }
        // Signed last, after the notes are replaced, so that the signature covers what is really
        // served.
        const UpdateManifest manifest = key.signedManifest(found);
        server.serve(QStringLiteral("/updates/linux.json"),
                     FeedServer::ok(QByteArray::fromStdString(manifest.toJson().dump())));
        server.serve(QStringLiteral("/updates/setup.run"), stallAfter
                                                               ? FeedServer::stalled(installer, *stallAfter)
                                                               : FeedServer::ok(installer, "application/octet-stream"));
    }

    // A dialog closed through deleteLater stays a child of the window until its deferred deletion
    // runs. Flushing those events first keeps dismissed dialogs out of the count, so a test can
    // check for an empty list right after a tap.
    std::vector<typename Skin::UpdateDialog*> dialogs() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto found = this->window->template findChildren<typename Skin::UpdateDialog*>();
        return {found.begin(), found.end()};
    }

    // The labels of the shown buttons, the primary one marked with "*" where the skin marks one.
    static std::vector<QString> buttons(typename Skin::UpdateDialog* dialog) {
        // The order is fixed, dismiss before action, and the expected lists follow it. isVisibleTo
        // asks whether a button would show with its dialog, whatever the state of the window
        // around it.
        std::vector<QString> labels;
        for (auto* button : {dialog->dismissButton(), dialog->actionButton()}) {
            if (!button->isVisibleTo(dialog)) {
                continue;
            }
            QString label = button->label();
            // Decided at compile time, so the modern skin's button needs no primary() for this to
            // build.
            if constexpr (std::is_same_v<Skin, RetroSkin>) {
                if (button->primary()) {
                    label += "*";
                }
            }
            labels.push_back(label);
        }
        return labels;
    }

    // The label as the skin shows it: the retro skin draws the primary button with a ring.
    static QString primary(const QString& label) {
        return std::is_same_v<Skin, RetroSkin> ? label + "*" : label;
    }

    // What the skin's own control for the updates opens: the modern version label or badge, the retro
    // menu item.
    void openUpdates() {
        // The skin is chosen at compile time, since each has its own controls, but the choice
        // between badge and version label is made at run time: it depends on whether the updater
        // holds a manifest when this is called.
        if constexpr (std::is_same_v<Skin, RetroSkin>) {
            tap(this->skin->menuBar()->updatesItem());
        } else if (updates->manifest()) {
            tap(this->skin->header()->updateBadge());
        } else {
            tap(this->skin->header()->versionLabel());
        }
    }

    TempDir temp;
    FeedKey key;
    FeedServer server;
    std::unique_ptr<Updates> updates;
};
TYPED_TEST_SUITE(UpdateScreens, Skins, SkinNames);

TYPED_TEST(UpdateScreens, ASilentlyFoundUpdateOpensItsDialogOnce) {
    this->serveUpdate(QByteArray(1000, 'z'));
    this->showAt(1440, 900);
    this->updates->check();
    // Nothing is tapped here: the dialog has to come up from the check alone.
    ASSERT_TRUE(processUntil([&] { return !this->dialogs().empty(); }));
    auto* dialog = this->dialogs().front();
    EXPECT_EQ(dialog->title(), "quaverlark 0.1.4 is here");
    EXPECT_TRUE(dialog->message()->text().startsWith("You have 0.1.3."));
    EXPECT_EQ(dialog->notes()->text(), "Faster.");
    EXPECT_TRUE(dialog->notesBlock()->isVisibleTo(dialog));
    EXPECT_EQ(this->buttons(dialog), (std::vector<QString>{"Later", this->primary("Install and restart")}));
    if constexpr (std::is_same_v<TypeParam, RetroSkin>) {
        // Fitted to what it says in each language: nothing scrolls, the notes box is white inside. As
        // it is on screen, in English and in Japanese, for a person to look at.
        for (const char* language : {"ja", "en"}) {
            // Japanese comes first and English last, so the dialog is back in English when the
            // loop ends.
            SCOPED_TRACE(language);
            this->speak(language);
            dialog->sync();
            // Sizes and pixels are right only once the new texts have gone through the layouts, so
            // this must come before the screenshot and the measuring.
            settleLayouts();
            this->screenshot(std::string("retro-dialog-update-") + language);
            const auto texts = this->catalogue(language);
            EXPECT_EQ(dialog->title(), texts->updateArrived("0.1.4"));
            EXPECT_EQ(this->skin->menuBar()->settingsItem()->label(), texts->settingsMenu()) << "the window speaks it too";
            EXPECT_TRUE(fitted(dialog)) << "cut or stretched";
            for (const QScrollBar* bar : dialog->template findChildren<QScrollBar*>()) {
                EXPECT_FALSE(bar->isVisible()) << "the dialog scrolls";
            }
            const QWidget* notesArea = dialog->notes()->parentWidget();
            // A point 3 pixels in from the lower right corner, translated to window coordinates
            // because the grab is of the whole window. If the paper colour reaches that far, it
            // fills the box beyond the text.
            const QPoint corner = notesArea->mapTo(this->window.get(), notesArea->rect().bottomRight() - QPoint(3, 3));
            EXPECT_EQ(logicalGrab(*this->window).pixel(corner), retro::palette::paper);
        }
    }

    tap(dialog->dismissButton());
    // Gives the controller three refreshes, with time for events after each, to bring the dialog
    // back by mistake.
    for (int i = 0; i < 3; ++i) {
        this->controller->refresh();
        QTest::qWait(10);
    }
    EXPECT_TRUE(this->dialogs().empty()) << "announced once";
}

TYPED_TEST(UpdateScreens, AServerErrorIsToldAndCanBeTriedAgain) {
    this->server.serve(QStringLiteral("/updates/linux.json"), FeedServer::status(503));
    this->showAt(1440, 900);
    this->openUpdates();
    ASSERT_EQ(this->dialogs().size(), 1U);
    auto* dialog = this->dialogs().front();
    EXPECT_EQ(dialog->title(), "Checking for updates…");
    EXPECT_TRUE(dialog->progress()->isVisibleTo(dialog));
    // A check has no known share done, so the bar carries no fraction, unlike a download.
    EXPECT_EQ(dialog->progress()->fraction(), std::nullopt);
    EXPECT_EQ(this->buttons(dialog), std::vector<QString>{this->primary("Close")}) << "alone, dismiss is primary";
    ASSERT_TRUE(processUntil([&] { return this->updates->stage() == UpdateStage::failed; }));
    EXPECT_EQ(dialog->message()->text(), "That didn't work: the website responded with 503.");
    if constexpr (std::is_same_v<TypeParam, ModernSkin>) {
        EXPECT_EQ(dialog->message()->style().color, modern::Palette::errorText);
    }
    EXPECT_EQ(this->buttons(dialog), (std::vector<QString>{"Close", this->primary("Try again")}));
    EXPECT_FALSE(dialog->progress()->isVisibleTo(dialog));

    // Counted before the retry, so that one more request at the end proves the button asked the
    // server again, and just once.
    const int asked = static_cast<int>(this->server.requests().size());
    tap(dialog->actionButton());
    // Needed before the wait below: the stage was already failed from the first attempt, and
    // without seeing it leave that stage the wait could end at once on the old failure.
    EXPECT_EQ(this->updates->stage(), UpdateStage::checking);
    ASSERT_TRUE(processUntil([&] { return this->updates->stage() == UpdateStage::failed; }));
    EXPECT_EQ(static_cast<int>(this->server.requests().size()), asked + 1);
}

TYPED_TEST(UpdateScreens, AnUpToDateCheckOffersOnlyOk) {
    // Offers 0.1.3, the version the first test's dialog names as the present one, so the check
    // succeeds and finds nothing newer. The fields are set before signing.
    UpdateManifest running = manifestFor(QByteArray(10, 'z'));
    running.build = 4;
    running.version = QStringLiteral("0.1.3");
    const UpdateManifest manifest = this->key.signedManifest(running);
    this->server.serve(QStringLiteral("/updates/linux.json"),
                       FeedServer::ok(QByteArray::fromStdString(manifest.toJson().dump())));
    this->showAt(1440, 900);
    this->openUpdates();
    ASSERT_EQ(this->dialogs().size(), 1U);
    auto* dialog = this->dialogs().front();
    ASSERT_TRUE(processUntil([&] { return this->updates->stage() == UpdateStage::upToDate; }));
    EXPECT_EQ(dialog->title(), this->catalogue("en")->updateNone());
    EXPECT_FALSE(dialog->notesBlock()->isVisibleTo(dialog));
    EXPECT_EQ(this->buttons(dialog), std::vector<QString>{this->primary("OK")});
}

TYPED_TEST(UpdateScreens, TheDownloadsPercentageShowsInTheDialogAndBesideIt) {
    const QByteArray installer(200000, 'z');
    // Half of 200000 bytes arrive, then the server stalls. Progress rests at 0.5, so the checks
    // below read a steady value instead of racing the download.
    this->serveUpdate(installer, installer.size() / 2);
    this->showAt(1440, 900);
    this->updates->check(true);
    ASSERT_TRUE(processUntil([&] { return this->updates->stage() == UpdateStage::available; }));
    this->openUpdates();
    ASSERT_EQ(this->dialogs().size(), 1U);
    auto* dialog = this->dialogs().front();
    EXPECT_EQ(this->updates->stage(), UpdateStage::available) << "a known update is not looked for again";
    tap(dialog->actionButton());
    ASSERT_TRUE(processUntil([&] { return this->updates->progress() >= 0.5; }));
    // The cast cuts off any fraction: 0.5 becomes 50, and the text looked for is "50%".
    const int percent = static_cast<int>(this->updates->progress() * 100);
    const QString shown = QString::number(percent) + "%";
    EXPECT_TRUE(dialog->message()->text().contains(shown));
    ASSERT_TRUE(dialog->progress()->fraction().has_value());
    EXPECT_DOUBLE_EQ(*dialog->progress()->fraction(), this->updates->progress());
    EXPECT_EQ(this->buttons(dialog), std::vector<QString>{this->primary("Hide")});
    // The mascot's text and the badge lie outside the dialog and are read after a controller
    // refresh; the dialog's own checks above did without one.
    this->controller->refresh();
    if constexpr (std::is_same_v<TypeParam, RetroSkin>) {
        EXPECT_EQ(this->skin->hello()->body()->text(), dialog->message()->text()) << "the mascot says the same";
    } else {
        EXPECT_EQ(this->skin->header()->updateBadge()->label(), "Downloading… " + shown);
    }

    // Hiding the dialog leaves the download running.
    tap(dialog->dismissButton());
    EXPECT_TRUE(this->dialogs().empty());
    EXPECT_EQ(this->updates->stage(), UpdateStage::downloading);
}

using RetroUpdateScreens = UpdateScreens<RetroSkin>;

// Long notes scroll inside their box, which stops at 220 pixels; the dialog around them fits whole.
TEST_F(RetroUpdateScreens, LongNotesScrollInsideTheirBoxAlone) {
    QStringList lines;
    for (int i = 1; i <= 30; ++i) {
        lines << QString("Change number %1.").arg(i);
    }
    // The notes hold two languages, with "[en]" opening the English part. The dialog is in
    // English, so just the thirty lines after the marker are expected, without the Italian
    // sentence.
    serveUpdate(QByteArray(1000, 'z'), std::nullopt, "Più veloce.\n[en]\n" + lines.join('\n'));
    showAt(1440, 900);
    updates->check();
    ASSERT_TRUE(processUntil([&] { return !dialogs().empty(); }));
    retro::UpdateDialog* dialog = dialogs().front();
    settleLayouts();
    screenshot("retro-dialog-update-long-notes-en");
    ASSERT_EQ(dialog->notes()->text(), lines.join('\n'));
    EXPECT_TRUE(fitted(dialog)) << "cut or stretched";
    auto* notesArea = dialog->notesBlock()->findChild<QScrollArea*>();
    ASSERT_NE(notesArea, nullptr);
    // The height limit sits on the widget around the scroll area. A visible bar with a maximum
    // above 0 shows that the content is taller than that box.
    EXPECT_EQ(notesArea->parentWidget()->height(), 220);
    EXPECT_TRUE(notesArea->verticalScrollBar()->isVisible());
    EXPECT_GT(notesArea->verticalScrollBar()->maximum(), 0);
    const QWidget* body = dialog->frame()->body();
    // Qt puts a scroll area's widget inside a viewport, so the area is two parents up from the
    // body. The cast relies on that nesting.
    EXPECT_FALSE(qobject_cast<QScrollArea*>(body->parentWidget()->parentWidget())->verticalScrollBar()->isVisible());
}

// The mascot's line: none while no update is known, so it goes on with its own texts.
TEST(RetroUpdateHint, SaysNothingWithoutAFoundUpdate) {
    // No check is started here, so the updater has no update to tell of.
    TempDir temp;
    FeedKey key;
    Updates updates(std::make_unique<Updater>(QUrl(QStringLiteral("http://127.0.0.1:9/")), key.publicKey(),
                                              QFile::decodeName(temp.path().c_str()), [](const QString&) {}),
                    [] {});
    const auto texts = lookupAppLocalizations(AppLocale{"en"});
    EXPECT_EQ(retro::updateHint(*texts, &updates), std::nullopt);
    // A null updater is a valid argument and gives the same answer as one that has found nothing.
    EXPECT_EQ(retro::updateHint(*texts, nullptr), std::nullopt);
}

} // namespace
