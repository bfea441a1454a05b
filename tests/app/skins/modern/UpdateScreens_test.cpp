#include "SkinFixture.h"

#include "app/update/FeedServer.h"
#include "app/update/UpdateTesting.h"

#include "skins/OverlayHost.h"
#include "skins/TextView.h"
#include "skins/modern/DialogButton.h"
#include "skins/modern/Header.h"
#include "skins/modern/Palette.h"
#include "skins/modern/UpdateBadge.h"
#include "skins/modern/UpdateDialog.h"
#include "skins/modern/UpdateProgress.h"
#include "skins/modern/VersionLabel.h"
#include "support/Fixtures.h"
#include "update/Updates.h"

using namespace qz::test;

namespace {

// The modern skin with an updater reading the test's feed server.
class UpdateScreens : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        const QString folder = QFile::decodeName((temp.path() / "quaverlark-update").c_str());
        updates = std::make_unique<Updates>(std::make_unique<Updater>(server.url(QStringLiteral("/updates/")),
                                                                      key.publicKey(), folder, [](const QString&) {}),
                                            [] {});
        delete skin;
        makeController(std::make_unique<MemoryLibrary>(), updates.get());
        skin = new modern::ModernSkin(*controller, window.get());
    }

    void TearDown() override {
        delete skin;
        skin = nullptr;
        controller.reset();
        updates.reset();
        SkinTest::TearDown();
    }

    void serveUpdate(const QByteArray& installer, std::optional<qsizetype> stallAfter = std::nullopt) {
        const UpdateManifest manifest = key.signedManifest(manifestFor(installer));
        server.serve(QStringLiteral("/updates/linux.json"),
                     FeedServer::ok(QByteArray::fromStdString(manifest.toJson().dump())));
        server.serve(QStringLiteral("/updates/setup.run"), stallAfter
                                                               ? FeedServer::stalled(installer, *stallAfter)
                                                               : FeedServer::ok(installer, "application/octet-stream"));
    }

    std::vector<modern::UpdateDialog*> dialogs() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto found = window->findChildren<modern::UpdateDialog*>();
        return {found.begin(), found.end()};
    }

    static std::vector<QString> buttons(modern::UpdateDialog* dialog) {
        std::vector<QString> labels;
        for (modern::DialogButton* button : {dialog->dismissButton(), dialog->actionButton()}) {
            if (button->isVisibleTo(dialog)) {
                labels.push_back(button->label());
            }
        }
        return labels;
    }

    TempDir temp;
    FeedKey key;
    FeedServer server;
    std::unique_ptr<Updates> updates;
};

TEST_F(UpdateScreens, ASilentlyFoundUpdateOpensItsDialogOnce) {
    serveUpdate(QByteArray(1000, 'z'));
    showAt(1440, 900);
    EXPECT_FALSE(skin->header()->updateBadge()->isVisible());
    EXPECT_EQ(skin->header()->versionLabel()->label(), "0.1.3");
    updates->check();
    ASSERT_TRUE(processUntil([&] { return !dialogs().empty(); }));
    modern::UpdateDialog* dialog = dialogs().front();
    EXPECT_EQ(dialog->title(), "quaverlark 0.1.4 is here");
    EXPECT_TRUE(dialog->message()->text().startsWith("You have 0.1.3."));
    EXPECT_EQ(dialog->notes()->text(), "Faster.");
    EXPECT_TRUE(dialog->notesBlock()->isVisibleTo(dialog));
    EXPECT_EQ(buttons(dialog), (std::vector<QString>{"Later", "Install and restart"}));
    EXPECT_TRUE(skin->header()->updateBadge()->isVisible());
    EXPECT_EQ(skin->header()->updateBadge()->label(), "Update to 0.1.4");

    dialog->dismissButton()->press();
    for (int i = 0; i < 3; ++i) {
        controller->refresh();
        QTest::qWait(10);
    }
    EXPECT_TRUE(dialogs().empty()) << "announced once";
}

TEST_F(UpdateScreens, AServerErrorIsToldInTheFailureColourAndCanBeTriedAgain) {
    server.serve(QStringLiteral("/updates/linux.json"), FeedServer::status(503));
    showAt(1440, 900);
    skin->header()->versionLabel()->press();
    ASSERT_EQ(dialogs().size(), 1U);
    modern::UpdateDialog* dialog = dialogs().front();
    EXPECT_EQ(dialog->title(), "Checking for updates…");
    EXPECT_TRUE(dialog->progress()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->progress()->fraction(), std::nullopt);
    EXPECT_EQ(buttons(dialog), std::vector<QString>{"Close"});
    ASSERT_TRUE(processUntil([&] { return updates->stage() == UpdateStage::failed; }));
    EXPECT_EQ(dialog->message()->text(), "That didn't work: the website responded with 503.");
    EXPECT_EQ(dialog->message()->style().color, modern::Palette::errorText);
    EXPECT_EQ(buttons(dialog), (std::vector<QString>{"Close", "Try again"}));
    EXPECT_FALSE(dialog->progress()->isVisibleTo(dialog));

    const int asked = static_cast<int>(server.requests().size());
    dialog->actionButton()->press();
    EXPECT_EQ(updates->stage(), UpdateStage::checking);
    ASSERT_TRUE(processUntil([&] { return updates->stage() == UpdateStage::failed; }));
    EXPECT_EQ(static_cast<int>(server.requests().size()), asked + 1);
}

TEST_F(UpdateScreens, TheBadgeAndTheDialogShowTheDownloadsPercentage) {
    const QByteArray installer(200000, 'z');
    serveUpdate(installer, installer.size() / 2);
    showAt(1440, 900);
    updates->check(true);
    ASSERT_TRUE(processUntil([&] { return updates->stage() == UpdateStage::available; }));
    skin->header()->updateBadge()->press();
    ASSERT_EQ(dialogs().size(), 1U);
    modern::UpdateDialog* dialog = dialogs().front();
    dialog->actionButton()->press();
    ASSERT_TRUE(processUntil([&] { return updates->progress() >= 0.5; }));
    const int percent = static_cast<int>(updates->progress() * 100);
    const QString shown = QString::number(percent) + "%";
    EXPECT_EQ(skin->header()->updateBadge()->label(), "Downloading… " + shown);
    EXPECT_TRUE(dialog->message()->text().contains(shown));
    ASSERT_TRUE(dialog->progress()->fraction().has_value());
    EXPECT_DOUBLE_EQ(*dialog->progress()->fraction(), updates->progress());
    EXPECT_EQ(buttons(dialog), std::vector<QString>{"Hide"});

    // Hiding the dialog leaves the download running and the badge counting.
    dialog->dismissButton()->press();
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(updates->stage(), UpdateStage::downloading);
}

} // namespace
