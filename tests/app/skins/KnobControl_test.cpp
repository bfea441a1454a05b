/*
 * Drives a knob in a real window with synthetic keys, wheel turns, drags and accessibility
 * actions, and compares the amounts it reports with the expected ones. The helper only records
 * reports and never feeds them back, so a run of inputs shows that the knob builds on its own last
 * report until the owner sets a value. Most behaviour is laid out in tables whose rows each get a
 * fresh knob, with a start value, an input and the reports it should cause. The later tests cover
 * the owner's sync, focus, and what assistive tools read.
 */
#include "support/QtApp.h"

#include "l10n/LocaleChoice.h"
#include "player/VividtoneStage.h"
#include "skins/KnobControl.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A knob in a window of its own, recording what it reports; the owner's value stays until the test
// syncs it again, as between two polls.
struct Knob {
    // The step is 0.05 and the window, passed as parent, owns the knob, hence the raw pointer. The
    // constructor waits for the window to become active because Qt gives keyboard focus only to a
    // widget in the active window.
    explicit Knob(double value) {
        knob = new KnobControl(
            0.05, [this](double amount) { reported.push_back(amount); }, &window);
        knob->setLabel(QStringLiteral("Vividtone"));
        knob->setValue(value);
        knob->setGeometry(0, 0, 200, 200);
        window.resize(240, 240);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Sent straight to the knob, so it arrives whether or not the knob has the focus. The result
    // tells whether the key was taken or left for others.
    bool key(QEvent::Type type, int key, bool autoRepeat = false) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(knob, &event);
        return event.isAccepted();
    }
    // Pixels and angle are passed separately because the knob treats them differently: touchpads
    // usually give both, plain wheels often only the angle.
    bool wheel(QPoint pixels, QPoint angle) {
        QWheelEvent event(QPointF(100, 100), QPointF(100, 100), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(knob, &event);
        return event.isAccepted();
    }
    // Qt tells the button that caused an event from those held during it: a move has no causing
    // button, and a release no longer lists its own among those held.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, knob->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(knob, &event);
    }
    // The path needs at least one point. The first is the press, each later one a move, and the
    // release falls on the last, so it adds no distance.
    void drag(const std::vector<QPointF>& path) {
        mouse(QEvent::MouseButtonPress, path.front(), Qt::LeftButton, Qt::LeftButton);
        for (std::size_t i = 1; i < path.size(); ++i) {
            mouse(QEvent::MouseMove, path[i], Qt::NoButton, Qt::LeftButton);
        }
        mouse(QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::NoButton);
    }

    QWidget window;
    KnobControl* knob;
    std::vector<double> reported;
};

TEST(KnobControl, InputStepsFromWhatItReportedLast) {
    struct Case {
        const char* name;
        double value;
        std::function<void(Knob&)> input;
        std::vector<double> reported;
    };
    // The list is copied into the returned function, which runs after this call has ended. Each
    // key must be accepted even at the end of the range, where it changes nothing, so that it does
    // not pass on to another widget.
    const auto keys = [](std::vector<int> list, bool autoRepeat = false) {
        return [=](Knob& k) {
            for (int key : list) {
                EXPECT_TRUE(k.key(QEvent::KeyPress, key, autoRepeat)) << key;
            }
        };
    };
    // Amounts are held between 0 and 1, and only a change is reported. From 0.98 a step would give
    // 1.03, which becomes 1.0; the second press finds 1.0 already and stays silent. In the same
    // way twenty steps of 0.05 fill the range from 0, and the twenty-first press adds no report.
    const Case cases[] = {
        {"arrow up and End at 1 report nothing", 1.0, keys({Qt::Key_Up, Qt::Key_End, Qt::Key_Right}), {}},
        {"arrow down and Home at 0 report nothing", 0.0, keys({Qt::Key_Down, Qt::Key_Home, Qt::Key_Left}), {}},
        {"arrow up from 0.98 stops at 1, once", 0.98, keys({Qt::Key_Up, Qt::Key_Up}), {1.0}},
        {"arrows step from the amount reported last",
         0.5,
         keys({Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}),
         {0.55, 0.6, 0.55}},
        {"a held key repeats", 0.5, keys({Qt::Key_Left, Qt::Key_Left, Qt::Key_Left}, true), {0.45, 0.4, 0.35}},
        {"Home and End go to the ends", 0.4, keys({Qt::Key_End, Qt::Key_Home}), {1.0, 0.0}},
        {"twenty presses cross the range", 0.0, keys(std::vector<int>(21, Qt::Key_Up)), {0.05, 0.1,  0.15, 0.2,  0.25,
                                                                                         0.3,  0.35, 0.4,  0.45, 0.5,
                                                                                         0.55, 0.6,  0.65, 0.7,  0.75,
                                                                                         0.8,  0.85, 0.9,  0.95, 1.0}},
        {"two drags of 10 px right add up",
         0.5,
         [](Knob& k) {
             // Each pixel is worth 0.005, so each 10 px move adds 0.05 to the amount before it:
             // 0.5, 0.55, 0.6.
             k.drag({{50, 50}, {60, 50}, {70, 50}});
         },
         {0.55, 0.6}},
        {"dragging up raises, down lowers",
         0.5,
         [](Knob& k) {
             // Moves count from the previous point, not from the press: 20 px up adds 0.1 for 0.6,
             // then 40 px down takes 0.2 away for 0.4.
             k.drag({{50, 50}, {50, 30}, {50, 70}});
         },
         {0.6, 0.4}},
        {"100 px right and 100 px down cancel out",
         0.5,
         [](Knob& k) {
             // Both axes are summed before anything is reported: 0.5 for the way right less 0.5
             // for the way down leaves no change.
             k.drag({{50, 50}, {150, 150}});
         },
         {}},
        {"dragging past the end reports the end once",
         0.9,
         [](Knob& k) {
             // The first 50 px would add 0.25 and reach 1.15, which is held at 1.0; the moves
             // after it leave the amount there.
             k.drag({{100, 100}, {100, 50}, {100, 0}, {100, -50}});
         },
         {1.0}},
        {"60 px of wheel down lower by 0.1",
         0.5,
         [](Knob& k) { EXPECT_TRUE(k.wheel(QPoint(0, -60), QPoint(0, -120))); },
         {0.4}},
        {"the pixel delta wins over the angle",
         0.5,
         [](Knob& k) { EXPECT_TRUE(k.wheel(QPoint(0, 30), QPoint(0, 1200))); },
         {0.55}},
        {"a wheel without pixels counts 60 px a notch",
         0.5,
         [](Knob& k) {
             // A null pixel delta makes the knob use the angle. One notch is 120 units and counts
             // as 60 px, worth 0.1, so one notch and then two give 0.6 and 0.8.
             EXPECT_TRUE(k.wheel(QPoint(), QPoint(0, 120)));
             EXPECT_TRUE(k.wheel(QPoint(), QPoint(0, 240)));
         },
         {0.6, 0.8}},
        {"a double click sets 0",
         0.7,
         [](Knob& k) {
             // Sent without a press before it, so the double click alone has to bring the amount
             // to 0.
             k.mouse(QEvent::MouseButtonDblClick, {80, 80}, Qt::LeftButton, Qt::LeftButton);
         },
         {0.0}},
        {"a key release is left to others",
         0.5,
         [](Knob& k) {
             // Only the press of a key the knob uses is taken; its release and unrelated keys stay
             // unaccepted.
             EXPECT_FALSE(k.key(QEvent::KeyRelease, Qt::Key_Up));
             EXPECT_FALSE(k.key(QEvent::KeyPress, Qt::Key_A));
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Knob k(c.value);
        c.input(k);
        // Stops the test when the counts differ, since the loop below indexes both lists.
        ASSERT_EQ(k.reported.size(), c.reported.size());
        for (std::size_t i = 0; i < c.reported.size(); ++i) {
            // The tolerance allows for rounding in the last binary digits; the next test is the
            // one that asks for exact values.
            EXPECT_NEAR(k.reported[i], c.reported[i], 1e-9) << i;
        }
    }
}

// The owner shows the whole percentage and the word for the amount: the amount reported must be that
// percentage exactly, however the input got there, or 50% would read as the word below it.
TEST(KnobControl, ReportsTheWholePercentageItShows) {
    struct Case {
        const char* name;
        double value;
        std::function<void(Knob&)> input;
        std::vector<double> lastReported;
    };
    const auto presses = [](int count, int key) {
        return [=](Knob& k) {
            for (int i = 0; i < count; ++i) {
                k.key(QEvent::KeyPress, key);
            }
        };
    };
    // A drag to the right in moves of the given length.
    const auto dragRight = [](int moves, double by) {
        // The path has one point more than there are moves, the first being the press. A negative
        // length drags left, and the constant height keeps the vertical axis out of the sum.
        return [=](Knob& k) {
            std::vector<QPointF> path;
            for (int i = 0; i <= moves; ++i) {
                path.emplace_back(20.0 + i * by, 100.0);
            }
            k.drag(path);
        };
    };
    // The same distance has to end at the same amount however it is divided. One pixel is 0.005,
    // half a percent, so a pixel-by-pixel drag works only if the part lost in rounding a report is
    // still carried to the next move: 100 such moves have to end at 0.5, with reports in whole
    // percentages on the way.
    const Case cases[] = {
        {"ten arrow presses from 0", 0.0, presses(10, Qt::Key_Up), {0.4, 0.45, 0.5}},
        {"fifteen arrow presses from 0", 0.0, presses(15, Qt::Key_Right), {0.65, 0.7, 0.75}},
        {"ten presses down from 1", 1.0, presses(10, Qt::Key_Down), {0.6, 0.55, 0.5}},
        {"100 px dragged at once", 0.0, dragRight(1, 100.0), {0.5}},
        {"100 px dragged in ten moves", 0.0, dragRight(10, 10.0), {0.4, 0.45, 0.5}},
        {"100 px dragged pixel by pixel", 0.0, dragRight(100, 1.0), {0.48, 0.49, 0.5}},
        {"10 px dragged back pixel by pixel", 0.5, dragRight(10, -1.0), {0.47, 0.46, 0.45}},
        {"a half-percent drag reports nothing", 0.5, dragRight(1, 0.5), {}},
        {"300 px of wheel in 30 px turns",
         0.0,
         [](Knob& k) {
             // Ten turns of 30 px are worth 0.05 each and end at 0.5.
             for (int i = 0; i < 10; ++i) {
                 k.wheel(QPoint(0, 30), QPoint(0, 60));
             }
         },
         {0.4, 0.45, 0.5}},
        {"the accessible value is rounded too",
         0.0,
         [](Knob& k) { QAccessible::queryAccessibleInterface(k.knob)->valueInterface()->setCurrentValue(0.333); },
         {0.33}},
    };
    const auto english = lookupAppLocalizations(AppLocale{QStringLiteral("en")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Knob k(c.value);
        c.input(k);
        // Guards the subtraction below, which would otherwise start before the first report.
        ASSERT_GE(k.reported.size(), c.lastReported.size());
        // Only the last reports are compared, so a long drag needs no full list; they are where
        // accumulated error would show.
        const std::vector<double> last(k.reported.end() - static_cast<std::ptrdiff_t>(c.lastReported.size()),
                                       k.reported.end());
        // Compared without a tolerance on purpose: adding 0.05 ten times in binary can land just
        // below 0.5, and such an amount must not be reported.
        EXPECT_EQ(last, c.lastReported);
        if (!k.reported.empty()) {
            const double amount = k.reported.back();
            // Takes the percent sign off and divides by 100, so "50%" gives 0.5, which has to be
            // the very same double as the reported amount.
            EXPECT_EQ(KnobControl::percent(amount).chopped(1).toDouble() / 100.0, amount);
        }
    }
    // What the owner then shows at 0.5 and 0.75.
    Knob k(0.0);
    // Ten steps reach 0.5, and the five further down continue on the same knob to 0.75.
    presses(10, Qt::Key_Up)(k);
    EXPECT_EQ(vividtoneCharacter(*english, k.reported.back()), english->vividtoneGritty());
    presses(5, Qt::Key_Up)(k);
    EXPECT_EQ(vividtoneCharacter(*english, k.reported.back()), english->vividtoneVollux());
}

TEST(KnobControl, TheOwnersSyncStartsAfresh) {
    // The two presses report 0.55 and 0.6. After the owner sets 0.55 the third must give 0.6
    // again; building on the knob's own last report would give 0.65.
    Knob k(0.5);
    k.key(QEvent::KeyPress, Qt::Key_Up);
    k.key(QEvent::KeyPress, Qt::Key_Up);
    // The owner took only the first amount: the next step builds on the owner's value again.
    k.knob->setValue(0.55);
    k.key(QEvent::KeyPress, Qt::Key_Up);
    ASSERT_EQ(k.reported.size(), 3U);
    EXPECT_NEAR(k.reported[2], 0.6, 1e-9);
}

TEST(KnobControl, APressTakesTheFocusAndTheFaceHearsIt) {
    Knob k(0.3);
    // A second widget to take the focus away, placed outside the knob's area. It is declared after
    // the knob's window, so it is destroyed first and leaves its parent before the window deletes
    // its children.
    QWidget other(&k.window);
    other.setFocusPolicy(Qt::StrongFocus);
    other.setGeometry(210, 210, 20, 20);
    // A child added to a window already on screen stays hidden until shown, and a hidden widget
    // cannot take the focus.
    other.show();
    other.setFocus();
    ASSERT_FALSE(k.knob->focused());
    // Created once the focus is elsewhere, so that it counts only the changes made below.
    QSignalSpy spy(k.knob, &KnobControl::focusedChanged);

    // A double click on a knob without focus still sets 0, and focuses it.
    k.mouse(QEvent::MouseButtonDblClick, {80, 80}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(k.knob->focused());
    // The click that brings the focus is not spent on that alone: it also sets the amount, and
    // reports it once.
    EXPECT_EQ(k.reported, std::vector<double>{0.0});
    other.setFocus();
    EXPECT_FALSE(k.knob->focused());
    QTest::mousePress(k.knob, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(k.knob, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(k.knob->hasFocus());
    // Gained by the double click, lost to the other widget, gained again by the press.
    ASSERT_EQ(spy.size(), 3);
    EXPECT_EQ(spy[0][0].toBool(), true);
    EXPECT_EQ(spy[1][0].toBool(), false);
    EXPECT_EQ(spy[2][0].toBool(), true);
    EXPECT_EQ(k.knob->focusPolicy(), Qt::StrongFocus);
}

// The description of each step action is the value it would lead to, not a name for the action, so
// it has to stop at the ends: at 100% an increase still reads 100%. From 0.333 a step up gives
// 0.383, read as 38%, and a step down 0.283, read as 28%.
TEST(KnobControl, ReadsAsASliderWithStepActions) {
    struct Case {
        double value;
        const char* now;
        const char* increased;
        const char* decreased;
    };
    for (const Case& c : {Case{0.5, "50%", "55%", "45%"}, Case{1.0, "100%", "100%", "95%"}, Case{0.0, "0%", "5%", "0%"},
                          Case{0.333, "33%", "38%", "28%"}}) {
        SCOPED_TRACE(c.now);
        Knob k(c.value);
        // Qt owns the interface it returns, so the test does not delete it.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(k.knob);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Slider);
        EXPECT_EQ(accessible->text(QAccessible::Name), "Vividtone");
        EXPECT_EQ(accessible->text(QAccessible::Value), c.now);
        QAccessibleActionInterface* actions = accessible->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_EQ(actions->localizedActionDescription(QAccessibleActionInterface::increaseAction()), c.increased);
        EXPECT_EQ(actions->localizedActionDescription(QAccessibleActionInterface::decreaseAction()), c.decreased);
    }
    Knob k(0.5);
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(k.knob)->actionInterface();
    // The actions report like arrow keys and build on the last report, although the owner never
    // sets the value in between.
    actions->doAction(QAccessibleActionInterface::increaseAction());
    actions->doAction(QAccessibleActionInterface::increaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    ASSERT_EQ(k.reported.size(), 3U);
    EXPECT_NEAR(k.reported[0], 0.55, 1e-9);
    EXPECT_NEAR(k.reported[1], 0.6, 1e-9);
    EXPECT_NEAR(k.reported[2], 0.55, 1e-9);
}

} // namespace
