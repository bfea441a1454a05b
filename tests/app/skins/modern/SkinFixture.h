#pragma once

#include "app/player/ControllerFixture.h"
#include "support/Artefacts.h"

#include "l10n/L10n.h"
#include "skins/AppFonts.h"
#include "skins/modern/ModernSkin.h"

#include <QImage>
#include <QTest>

#include <cmath>
#include <memory>

namespace qz::test {

// The modern skin on the fake engine, in a window that provides the English catalogue.
class SkinTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // The skin's own faces, as the program registers them at start.
        static const bool fonts = registerAppFonts(QStringLiteral(QZ_BIN_DIR "/data/fonts")).isEmpty();
        ASSERT_TRUE(fonts);
        window = std::make_unique<QWidget>();
        provideAppLocalizations(window.get(), std::shared_ptr<const AppLocalizations>(catalogue("en")));
        skin = new modern::ModernSkin(*controller, window.get());
    }

    void TearDown() override {
        window.reset();
        ControllerTest::TearDown();
    }

    static std::unique_ptr<AppLocalizations> catalogue(const QString& language) {
        return lookupAppLocalizations(AppLocale{language});
    }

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
    void playing(int channels, double position = 12.0, double duration = 90.0, int subsongCount = 1) {
        setDetails(channels, "Alpha Song", subsongCount);
        queueUp({"/music/chip/alpha.mod"}, 0);
        controller->playIndex(0);
        setStatus(PlaybackState::playing, 0, subsongCount, position, duration);
        controller->refresh();
        settle();
    }

    // The application's own painting of a widget.
    static QImage grab(QWidget* widget) { return widget->grab().toImage(); }

    modern::ModernSkin* skin = nullptr;
    std::unique_ptr<QWidget> window;
};

// Whether two colours are within a tolerance on every channel.
inline bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline std::string describe(const QColor& colour) {
    return colour.name().toStdString();
}

} // namespace qz::test
