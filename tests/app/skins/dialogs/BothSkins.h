#pragma once

#include "app/player/ControllerFixture.h"

#include "l10n/L10n.h"
#include "skins/AppFonts.h"
#include "skins/OverlayHost.h"
#include "skins/modern/CheckOption.h"
#include "skins/modern/ConfirmDialog.h"
#include "skins/modern/DialogButton.h"
#include "skins/modern/ExportDialog.h"
#include "skins/modern/ModernSkin.h"
#include "skins/modern/NameDialog.h"
#include "skins/modern/Palette.h"
#include "skins/modern/RadioOption.h"
#include "skins/modern/SettingsButton.h"
#include "skins/modern/SettingsDialog.h"
#include "skins/modern/SubsongDialog.h"
#include "skins/modern/TextField.h"
#include "skins/modern/UpdateDialog.h"
#include "skins/modern/UpdateProgress.h"
#include "skins/retro/CheckRow.h"
#include "skins/retro/ConfirmDialog.h"
#include "skins/retro/DialogButton.h"
#include "skins/retro/ExportDialog.h"
#include "skins/retro/NameDialog.h"
#include "skins/retro/RadioRow.h"
#include "skins/retro/RetroSkin.h"
#include "skins/retro/SettingsDialog.h"
#include "skins/retro/SubsongDialog.h"
#include "skins/retro/TextField.h"
#include "skins/retro/UpdateDialog.h"
#include "skins/retro/UpdateProgress.h"

#include <QAbstractButton>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

namespace qz::test {

// What a test of the dialogs needs to know of a skin: its root view, its dialogs and how to open them.
struct ModernSkin {
    using View = modern::ModernSkin;
    using NameDialog = modern::NameDialog;
    using ConfirmDialog = modern::ConfirmDialog;
    using SubsongDialog = modern::SubsongDialog;
    using ExportDialog = modern::ExportDialog;
    using SettingsDialog = modern::SettingsDialog;
    using UpdateDialog = modern::UpdateDialog;
    using DialogButton = modern::DialogButton;
    static constexpr const char* name = "modern";
    // Whether an export that did not finish is told in the failure colour.
    static constexpr bool coloursFailures = true;

    static View* make(PlayerController& controller, QWidget* parent) { return new View(controller, parent); }
    static void askName(QWidget* context, const QString& confirmLabel, const QString& title,
                        NameDialog::Done done, const QString& initial = {}) {
        modern::askName(context, confirmLabel, title, std::move(done), initial);
    }
    static void confirm(QWidget* context, const QString& confirmLabel, const QString& text, const QString& title,
                        ConfirmDialog::Done done) {
        modern::confirm(context, confirmLabel, text, title, std::move(done));
    }
    static void pickSubsong(QWidget* context, const Track& track, const SubsongDialog::Durations& durations,
                            SubsongDone done) {
        modern::openSubsongDialog(context, track, durations, std::move(done));
    }
    static void showExport(QWidget* context, PlayerController& controller) { modern::showExport(context, controller); }
    static void showSettings(QWidget* context, PlayerController& controller) {
        modern::showSettings(context, controller);
    }
};

struct RetroSkin {
    using View = retro::RetroSkin;
    using NameDialog = retro::NameDialog;
    using ConfirmDialog = retro::ConfirmDialog;
    using SubsongDialog = retro::SubsongDialog;
    using ExportDialog = retro::ExportDialog;
    using SettingsDialog = retro::SettingsDialog;
    using UpdateDialog = retro::UpdateDialog;
    using DialogButton = retro::DialogButton;
    static constexpr const char* name = "retro";
    static constexpr bool coloursFailures = false;

    static View* make(PlayerController& controller, QWidget* parent) { return new View(controller, parent); }
    static void askName(QWidget* context, const QString& confirmLabel, const QString& title,
                        NameDialog::Done done, const QString& initial = {}) {
        retro::askName(context, confirmLabel, title, std::move(done), initial);
    }
    static void confirm(QWidget* context, const QString& confirmLabel, const QString& text, const QString& title,
                        ConfirmDialog::Done done) {
        retro::confirm(context, confirmLabel, text, title, std::move(done));
    }
    static void pickSubsong(QWidget* context, const Track& track, const SubsongDialog::Durations& durations,
                            SubsongDone done) {
        retro::openSubsongDialog(context, track, durations, std::move(done));
    }
    static void showExport(QWidget* context, PlayerController& controller) { retro::showExport(context, controller); }
    static void showSettings(QWidget* context, PlayerController& controller) {
        retro::showSettings(context, controller);
    }
};

// Taps and reads the controls of either skin alike.
inline void tap(modern::Pressable* control) {
    control->press();
}
inline void tap(QAbstractButton* control) {
    control->click();
}
inline bool checkedOf(const modern::CheckOption* option) {
    return option->checked();
}
inline bool checkedOf(const retro::CheckRow* row) {
    return row->isChecked();
}

// The children of that class; findChildren would take any QObject subclass without its own meta-object
// for its nearest base that has one.
template <typename View> std::vector<View*> childrenOf(const QWidget* parent) {
    std::vector<View*> found;
    for (QWidget* child : parent->findChildren<QWidget*>()) {
        if (auto* view = dynamic_cast<View*>(child)) {
            found.push_back(view);
        }
    }
    return found;
}

// The dialog's button with that label, or null.
template <typename Button> Button* buttonLabelled(const QWidget* dialog, const QString& label) {
    for (Button* button : childrenOf<Button>(dialog)) {
        if (button->label() == label) {
            return button;
        }
    }
    return nullptr;
}

// A skin on the fake engine in a window that provides the English catalogue.
template <typename Skin> class BothSkinsTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // The skins' own faces, as the program registers them at start.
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
        skin = Skin::make(*controller, window.get());
    }

    // A controller made anew (on an engine opened anew, or with updates) under a new skin.
    void remake(Updates* updates = nullptr) {
        window.reset();
        skin = nullptr;
        makeController(std::make_unique<MemoryLibrary>(), updates);
        makeSkin();
    }

    static std::unique_ptr<AppLocalizations> catalogue(const QString& language) {
        return lookupAppLocalizations(AppLocale{language});
    }

    // The whole window in that language, as the root view gives it: the catalogue, then the
    // controller's notification at which every view reads it.
    void speak(const QString& language) {
        provideAppLocalizations(window.get(), std::shared_ptr<const AppLocalizations>(catalogue(language)));
        controller->setLanguage(language);
        settle();
    }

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

    // The one open dialog of that type, or null; closed ones are gone first.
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

    // The window as it is on screen, saved as a test artefact for a person to look at.
    void screenshot(const std::string& name) const {
        settle();
        const std::filesystem::path folder = std::filesystem::path(QZ_TEST_BINARY_DIR) / "artefacts";
        std::filesystem::create_directories(folder);
        window->grab().save(QString::fromStdString((folder / (name + ".png")).string()));
    }

    static Track track(std::optional<int> subsong = std::nullopt) { return {"/m/a.nsf", "/m/music/a.nsf", subsong}; }

    typename Skin::View* skin = nullptr;
    std::unique_ptr<QWidget> window;
};

class SkinNames {
public:
    template <typename Skin> static std::string GetName(int) { return Skin::name; }
};

using Skins = ::testing::Types<ModernSkin, RetroSkin>;

} // namespace qz::test
