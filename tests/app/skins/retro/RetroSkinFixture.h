#pragma once

#include "app/player/ControllerFixture.h"
#include "support/Artefacts.h"

#include "l10n/L10n.h"
#include "skins/AppFonts.h"
#include "skins/retro/RetroSkin.h"

#include <QImage>
#include <QTest>

#include <memory>
#include <string>

namespace qz::test {

// The retro skin on the fake engine, in a window that provides the English catalogue. Notices last
// a second so that tests can watch them end, yet a loaded machine does not end them early.
class RetroSkinTest : public ControllerTest {
protected:
    static constexpr std::chrono::milliseconds noticeTime{1000};

    void SetUp() override {
        ControllerTest::SetUp();
        // The skin's own faces, as the program registers them at start.
        static const bool fonts = registerAppFonts(QStringLiteral(QZ_BIN_DIR "/data/fonts")).isEmpty();
        ASSERT_TRUE(fonts);
        makeSkin();
    }

    void TearDown() override {
        window.reset();
        ControllerTest::TearDown();
    }

    void makeSkin() {
        window = std::make_unique<QWidget>();
        provideAppLocalizations(window.get(), std::shared_ptr<const AppLocalizations>(catalogue("en")));
        skin = new retro::RetroSkin(*controller, window.get(), noticeTime);
    }

    static std::unique_ptr<AppLocalizations> catalogue(const QString& language) {
        return lookupAppLocalizations(AppLocale{language});
    }

    const AppLocalizations& texts() const { return l10n(skin); }

    // Shows the skin in a window of that size, laid out and painted.
    void showAt(int width, int height) {
        window->resize(width, height);
        skin->resize(width, height);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }

    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // A queue of one entry that plays, with the given voices and length.
    void playing(int channels, double position = 12.0, double duration = 90.0, int subsongCount = 1, int subsong = 0) {
        setDetails(channels, "Alpha Song", subsongCount);
        queueUp({"/music/chip/alpha.mod"}, 0);
        controller->playIndex(0);
        setStatus(PlaybackState::playing, subsong, subsongCount, position, duration);
        controller->refresh();
        settle();
    }

    // The skin as it is on screen, saved as a test artefact for a person to look at.
    QImage screenshot(const std::string& name) const {
        QImage image = skin->grab().toImage();
        image.save(artefactPath(QString::fromStdString(name + ".png")));
        return image;
    }

    retro::RetroSkin* skin = nullptr;
    std::unique_ptr<QWidget> window;
};

// Where a widget lies in the skin's coordinates.
inline QRect placeIn(const QWidget* widget, const QWidget* skin) {
    return QRect(widget->mapTo(skin, QPoint(0, 0)), widget->size());
}

} // namespace qz::test
