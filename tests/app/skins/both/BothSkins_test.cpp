// Both skins in one application: switching between them and between languages while a track plays,
// the faces that Japanese and Chinese texts draw with, and the accessible names of every control.
#include "app/player/ControllerFixture.h"
#include "support/Artefacts.h"
#include "support/LogicalGrab.h"

#include "l10n/L10n.h"
#include "player/FileDrop.h"
#include "player/FollowSkinInDock.h"
#include "player/QuaverlarkApp.h"
#include "skins/AppFonts.h"
#include "skins/OverlayHost.h"
#include "skins/TextView.h"
#include "skins/modern/ChoicePill.h"
#include "skins/modern/Header.h"
#include "skins/modern/ModernSkin.h"
#include "skins/modern/ModernSkinState.h"
#include "skins/modern/Palette.h"
#include "skins/modern/SettingsButton.h"
#include "skins/modern/SettingsDialog.h"
#include "skins/retro/MenuBar.h"
#include "skins/retro/MenuItem.h"
#include "skins/retro/Palette.h"
#include "skins/retro/PopUpMenu.h"
#include "skins/retro/RetroSkin.h"
#include "skins/retro/RetroSkinState.h"
#include "skins/retro/SettingsDialog.h"
#include "update/Updates.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QGlyphRun>
#include <QMenu>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QToolTip>

#include <set>
#include <typeinfo>

using namespace qz::test;

namespace {

class BothSkins : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // The skins' own faces, as the program registers them at start.
        static const bool fonts = registerAppFonts(QStringLiteral(QZ_BIN_DIR "/data/fonts")).isEmpty();
        ASSERT_TRUE(fonts);
        runnerIcon.setMethodCallHandler([this](const embed::MethodCall& call, const embed::MethodResult& result) {
            icons.push_back(call.arguments);
            result.success();
        });
    }

    void TearDown() override {
        app.reset();
        ControllerTest::TearDown();
    }

    // The root view as start-up makes it, with the window icon following the skin.
    void openApp(int width = 1440, int height = 900) {
        followSkinInDock(*controller, bus.appMessenger());
        app = std::make_unique<QuaverlarkApp>(std::move(controller), nullptr);
        app->resize(width, height);
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
        settle();
    }

    PlayerController& player() const { return app->controller(); }

    // Lets pending events run: messages, deferred deletions, layouts.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // A queue of three entries whose second plays 42 seconds in.
    void playSecondOfThree() {
        setDetails(4, "Alpha Song");
        queueUp({"/music/chip/a.mod", "/music/chip/b.mod", "/music/chip/c.mod"}, 1);
        controller->playIndex(1);
        setStatus(PlaybackState::playing, 0, 1, 42.0, 90.0);
        controller->refresh();
        fake.clearCalls();
    }

    // Sends a drop-channel call as the runner does and waits for the answer.
    void drop(const std::string& method, const embed::ChannelValue& argument = {}) {
        bool answered = false;
        runnerDrop.invokeMethod(method, argument, [&](const embed::MethodResponse&) { answered = true; });
        ASSERT_TRUE(processUntil([&] { return answered; }));
    }

    // Opens the settings in that skin and changes language and skin under the open dialog.
    template <typename Dialog> void keepsTheSettingsOpen(Skin opened);

    std::unique_ptr<QuaverlarkApp> app;
    embed::MethodChannel runnerIcon{bus.hostMessenger(), "quaverlark/icon"};
    embed::MethodChannel runnerDrop{bus.hostMessenger(), "quaverlark/drop"};
    std::vector<embed::ChannelValue> icons;
};

bool isSkin(const QWidget* view, Skin skin) {
    return skin == Skin::retro ? dynamic_cast<const retro::RetroSkin*>(view) != nullptr
                               : dynamic_cast<const modern::ModernSkin*>(view) != nullptr;
}

// The texts of every visible text view below the widget.
std::vector<const TextView*> shownTexts(const QWidget* root) {
    std::vector<const TextView*> found;
    // TextView has no meta-object of its own: findChildren would match every widget.
    for (const QWidget* widget : root->findChildren<const QWidget*>()) {
        const auto* text = dynamic_cast<const TextView*>(widget);
        if (text != nullptr && text->isVisibleTo(root) && !text->text().isEmpty()) {
            found.push_back(text);
        }
    }
    return found;
}

bool showsText(const QWidget* root, const QString& wanted) {
    const auto texts = shownTexts(root);
    return std::any_of(texts.begin(), texts.end(), [&](const TextView* t) { return t->text().contains(wanted); });
}

TEST_F(BothSkins, SwitchingSkinAndLanguageWhilePlayingKeepsTheQueueThePositionTheDropTargetAndTheIcon) {
    playSecondOfThree();
    openApp();
    const std::vector<Track> queue = player().queue();
    const struct {
        Skin skin;
        const char* language;
    } steps[] = {
        {Skin::retro, "en"}, {Skin::retro, "ja"}, {Skin::modern, "ja"}, {Skin::modern, "zh"},
        {Skin::retro, "zh"}, {Skin::retro, "de"}, {Skin::modern, "en"},
    };
    Skin skin = Skin::modern;
    int skinChanges = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(skinName(step.skin).toStdString() + " in " + step.language);
        skinChanges += step.skin != skin ? 1 : 0;
        skin = step.skin;
        player().setSkin(step.skin);
        player().setLanguage(step.language);
        player().refresh();
        settle();

        QWidget* view = app->skinView();
        ASSERT_TRUE(isSkin(view, step.skin));
        EXPECT_EQ(app->findChildren<FileDrop*>().size(), 1U) << "the old skin's view is gone";
        const auto texts = lookupAppLocalizations(AppLocale{step.language});
        EXPECT_EQ(l10n(view).settings(), texts->settings());

        // Nothing reached the engine: the track plays on where it was.
        EXPECT_EQ(refsOf(player().queue()), refsOf(queue));
        EXPECT_EQ(player().currentIndex(), 1);
        EXPECT_EQ(player().status().position, 42.0);
        for (const char* call : {"qz_engine_play", "qz_engine_stop", "qz_engine_seek", "qz_engine_set_paused"}) {
            EXPECT_TRUE(fake.callsOf(call).empty()) << call;
        }
        EXPECT_TRUE(showsText(view, QStringLiteral("0:42")));
        // The track's heading follows the language while the track stays.
        const QString heading = texts->nowPlayingHeading();
        EXPECT_TRUE(showsText(view, step.skin == Skin::retro ? heading.toUpper() : heading));
        if (step.skin == Skin::modern) {
            EXPECT_TRUE(showsText(view, texts->detailsFormat()));
        }

        // The drop target is the shown skin's, and a drop adds to the same queue.
        ASSERT_NE(FileDrop::active(), nullptr);
        EXPECT_TRUE(view->isAncestorOf(FileDrop::active()));
        drop("enter");
        EXPECT_TRUE(FileDrop::active()->dragging());
        drop("exit");
        EXPECT_FALSE(FileDrop::active()->dragging());

        // The window icon was told once per change of skin.
        QCoreApplication::processEvents();
        ASSERT_EQ(icons.size(), 1U + skinChanges);
        EXPECT_EQ(icons.back(), embed::ChannelValue(skinName(step.skin).toStdString()));
    }

    setCollected({"/drop/d.mod"});
    drop("drop", embed::ChannelList{"/drop"});
    EXPECT_EQ(refsOf(player().queue()).back(), "/drop/d.mod");
    EXPECT_EQ(player().queue().size(), queue.size() + 1);
}

// Picks the language as a person does in the dialog: the modern pill or the retro menu entry.
void chooseLanguage(modern::SettingsDialog* dialog, const QString& language) {
    const auto& pills = dialog->languagePills();
    const auto choice = std::find_if(pills.begin(), pills.end(),
                                     [&](const auto* pill) { return pill->label() == languageName(language); });
    ASSERT_NE(choice, pills.end());
    (*choice)->press();
}

void chooseLanguage(retro::SettingsDialog* dialog, const QString& language) {
    retro::PopUpMenu* popUp = dialog->languageMenu();
    popUp->click();
    QMenu* menu = popUp->menu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> entries = menu->actions();
    const auto choice = std::find_if(entries.begin(), entries.end(),
                                     [&](const QAction* entry) { return entry->text() == languageName(language); });
    ASSERT_NE(choice, entries.end());
    (*choice)->trigger();
    menu->close();
}

// Opens the settings through the skin's own control: the modern header's button, the retro menu bar.
void openSettings(QWidget* view) {
    if (auto* retroSkin = dynamic_cast<retro::RetroSkin*>(view)) {
        retroSkin->menuBar()->settingsItem()->click();
    } else {
        dynamic_cast<modern::ModernSkin*>(view)->header()->settingsButton()->press();
    }
}

// The settings dialog opened in one skin stays open, the same dialog and above the skin shown, while
// its own control changes the language and while the skin is switched under it; it speaks each new
// language at once, and the track plays on.
template <typename Dialog> void BothSkins::keepsTheSettingsOpen(Skin opened) {
    PlayerController& player = app->controller();
    player.setSkin(opened);
    player.setLanguage("en");
    settle();
    openSettings(app->skinView());
    settle();
    auto* dialog = app->findChild<Dialog*>();
    ASSERT_NE(dialog, nullptr);
    const Skin other = opened == Skin::retro ? Skin::modern : Skin::retro;
    const struct {
        Skin skin;
        const char* language;
    } steps[] = {{opened, "ja"}, {other, "ja"}, {other, "zh"}, {opened, "zh"}, {opened, "en"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(skinName(step.skin).toStdString() + " in " + step.language);
        player.setSkin(step.skin);
        chooseLanguage(dialog, QString::fromLatin1(step.language));
        settle();
        ASSERT_TRUE(isSkin(app->skinView(), step.skin));
        EXPECT_EQ(player.language(), step.language);
        EXPECT_EQ(app->findChild<Dialog*>(), dialog) << "the dialog was made again";
        ASSERT_TRUE(dialog->isVisible());
        const QPoint middle = dialog->mapTo(app.get(), dialog->rect().center());
        EXPECT_TRUE(dialog->isAncestorOf(app->childAt(middle))) << "the skin covers the dialog";
        const auto texts = lookupAppLocalizations(AppLocale{step.language});
        EXPECT_TRUE(showsText(dialog, texts->settings()));
        EXPECT_EQ(player.status().position, 42.0);
        if (step.skin != opened) {
            // For a person to look at: one skin's dialog over the other skin.
            app->grab().save(artefactPath(
                QString("both-settings-%1-over-%2-%3.png").arg(skinName(opened), skinName(other), step.language)));
        }
    }
    OverlayHost::of(dialog)->dismiss();
    settle();
    EXPECT_EQ(app->findChild<Dialog*>(), nullptr);
}

TEST_F(BothSkins, TheOpenSettingsDialogStaysOpenAndRetranslatesWhenItsLanguageChanges) {
    playSecondOfThree();
    openApp();
    {
        SCOPED_TRACE("opened in the modern skin");
        keepsTheSettingsOpen<modern::SettingsDialog>(Skin::modern);
    }
    {
        SCOPED_TRACE("opened in the retro skin");
        keepsTheSettingsOpen<retro::SettingsDialog>(Skin::retro);
    }
    for (const char* call : {"qz_engine_play", "qz_engine_stop", "qz_engine_seek", "qz_engine_set_paused"}) {
        EXPECT_TRUE(fake.callsOf(call).empty()) << call;
    }
}

bool isCjk(QChar c) {
    const ushort u = c.unicode();
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// The faces that actually draw the text's Japanese and Chinese characters in the style's font, and
// whether every such character found a glyph in them.
struct Faces {
    std::set<QString> families;
    bool allDrawn = true;
};

Faces cjkFaces(const QString& text, const QFont& font) {
    Faces faces;
    for (qsizetype i = 0; i < text.size();) {
        if (!isCjk(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isCjk(text[end])) {
            ++end;
        }
        QTextLayout layout(text.mid(i, end - i), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            faces.families.insert(run.rawFont().familyName());
            const auto glyphs = run.glyphIndexes();
            faces.allDrawn =
                faces.allDrawn && std::none_of(glyphs.begin(), glyphs.end(), [](quint32 g) { return g == 0; });
        }
        i = end;
    }
    return faces;
}

TEST_F(BothSkins, JapaneseAndChineseTextsDrawWithTheCjkFaces) {
    playSecondOfThree();
    openApp();
    const struct {
        Skin skin;
        const char* language;
    } cases[] = {{Skin::retro, "ja"}, {Skin::retro, "zh"}, {Skin::modern, "ja"}, {Skin::modern, "zh"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(skinName(c.skin).toStdString() + " in " + c.language);
        player().setSkin(c.skin);
        player().setLanguage(c.language);
        settle();
        std::set<QString> families;
        int checked = 0;
        for (const TextView* view : shownTexts(app->skinView())) {
            const Faces faces = cjkFaces(view->text(), view->style().font());
            if (faces.families.empty()) {
                continue;
            }
            ++checked;
            families.insert(faces.families.begin(), faces.families.end());
            EXPECT_TRUE(faces.allDrawn) << view->text().toStdString() << " in " << view->style().family.toStdString();
        }
        EXPECT_GE(checked, 5) << "too few translated texts to tell";
        // Each language's own forms of the characters the two share.
        const QString face = std::string_view(c.language) == "zh" ? QStringLiteral("Noto Sans CJK SC")
                                                                  : QStringLiteral("Noto Sans CJK JP");
        EXPECT_EQ(families, std::set<QString>{face});
        app->grab().save(artefactPath(QStringLiteral("both-%1-%2.png").arg(skinName(c.skin), c.language)));
    }
}

// The tooltip on screen, if one shows.
QWidget* shownToolTip() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Each skin's tooltips: the modern one on the raised colour in a 1 px frame of the border colour, the
// retro one on paper in 2 px of ink; the text shows on it in the skin's text colour, in both languages'
// faces, after the other skin's tooltips have been shown.
TEST_F(BothSkins, TooltipsLieInTheirSkinsFrameWithTheirTextOnThem) {
    openApp();
    const struct {
        Skin skin;
        QRgb frame;
        int width;
        QRgb base;
        QRgb text;
    } cases[] = {
        {Skin::modern, modern::Palette::border.rgba(), 1, modern::Palette::raised.rgba(), modern::Palette::text.rgba()},
        {Skin::retro, retro::palette::ink, 2, retro::palette::paper, retro::palette::ink},
        {Skin::modern, modern::Palette::border.rgba(), 1, modern::Palette::raised.rgba(), modern::Palette::text.rgba()},
    };
    for (const char* language : {"en", "ja"}) {
        player().setLanguage(language);
        for (const auto& c : cases) {
            SCOPED_TRACE(skinName(c.skin).toStdString() + " in " + language);
            player().setSkin(c.skin);
            settle();
            QWidget* anchor = app->skinView();
            QToolTip::showText(anchor->mapToGlobal(QPoint(200, 200)), l10n(anchor).previousTrack(), anchor);
            settle();
            QWidget* tip = shownToolTip();
            ASSERT_NE(tip, nullptr);
            const QImage shot = logicalGrab(*tip);
            tip->grab().save(artefactPath(QStringLiteral("both-tooltip-%1-%2.png").arg(skinName(c.skin), language)));
            const int right = shot.width() - 1;
            const int bottom = shot.height() - 1;
            for (const QPoint at : {QPoint(0, 0), QPoint(right, bottom), QPoint(c.width - 1, shot.height() / 2),
                                    QPoint(shot.width() / 2, bottom - c.width + 1)}) {
                EXPECT_EQ(QColor(shot.pixel(at)).name(), QColor(c.frame).name()) << at.x() << "," << at.y();
            }
            EXPECT_EQ(QColor(shot.pixel(c.width, c.width)).name(), QColor(c.base).name());
            int textPixels = 0;
            for (int y = c.width; y < shot.height() - c.width; ++y) {
                for (int x = c.width; x < shot.width() - c.width; ++x) {
                    textPixels += shot.pixel(x, y) == (c.text | 0xFF000000U) ? 1 : 0;
                }
            }
            EXPECT_GT(textPixels, 20) << "no text on the tooltip";
            QToolTip::hideText();
            settle();
        }
    }
}

// Whether a widget is a control: a screen reader announces it as one (text fields included), or it
// takes taps under its own click cursor.
bool isControl(QWidget* widget, QAccessibleInterface* accessible) {
    static const std::set<QAccessible::Role> controls{
        QAccessible::PushButton,     QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ButtonMenu,
        QAccessible::ButtonDropDown, QAccessible::Slider,   QAccessible::Dial,        QAccessible::SpinBox,
        QAccessible::ComboBox,       QAccessible::PageTab,  QAccessible::Link,        QAccessible::EditableText,
    };
    const bool ownClickCursor =
        widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
    return qobject_cast<QAbstractButton*>(widget) != nullptr || ownClickCursor ||
           (accessible != nullptr && controls.contains(accessible->role()));
}

// The visible controls below the root that a screen reader would announce without a name.
std::vector<std::string> unnamedControls(QWidget* root) {
    std::vector<std::string> unnamed;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root)) {
            continue;
        }
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (!isControl(widget, accessible)) {
            continue;
        }
        if (accessible == nullptr || accessible->text(QAccessible::Name).trimmed().isEmpty()) {
            unnamed.push_back(typeid(*widget).name() + std::string(" (role ") +
                              std::to_string(accessible != nullptr ? accessible->role() : -1) + ") under " +
                              typeid(*widget->parentWidget()).name());
        }
    }
    return unnamed;
}

TEST_F(BothSkins, EveryControlOfBothSkinsHasAnAccessibleName) {
    setDetails(6, "Alpha Song", 3);
    queueUp({"/music/chip/a.mod", "/music/chip/b.mod"}, 0);
    controller->playIndex(0);
    setStatus(PlaybackState::playing, 0, 3, 12.0, 90.0);
    controller->createPlaylist("Chip tunes", tracks({"/music/chip/a.mod"}));
    library->rootFolder = "/music";
    controller->browser().restore();
    controller->refresh();
    openApp();

    const auto sweep = [&](const std::string& where) {
        settle();
        for (const std::string& control : unnamedControls(app.get())) {
            ADD_FAILURE() << where << ": " << control;
        }
    };
    const auto switchTo = [&](Skin skin) {
        player().setSkin(skin);
        settle();
        return app->skinView();
    };
    const std::optional<std::int64_t> playlist = player().playlists().front().id;
    for (const QSize size : {QSize(1440, 900), QSize(1000, 800)}) {
        app->resize(size);
        const std::string at = std::to_string(size.width()) + " wide";
        auto* modernSkin = dynamic_cast<modern::ModernSkin*>(switchTo(Skin::modern));
        ASSERT_NE(modernSkin, nullptr);
        for (const auto section : {modern::Section::nowPlaying, modern::Section::library, modern::Section::playlist}) {
            modernSkin->state().show(section, playlist);
            sweep("modern page " + std::to_string(static_cast<int>(section)) + ", " + at);
        }
        modern::showSettings(modernSkin, player());
        sweep("modern settings, " + at);

        auto* retroSkin = dynamic_cast<retro::RetroSkin*>(switchTo(Skin::retro));
        ASSERT_NE(retroSkin, nullptr);
        for (const auto view : {retro::View::queue, retro::View::library, retro::View::playlist}) {
            retroSkin->state().show(view, playlist);
            sweep("retro view " + std::to_string(static_cast<int>(view)) + ", " + at);
        }
    }
}

} // namespace
