#include "support/QtApp.h"

#include "l10n/L10n.h"
#include "l10n/LocaleChoice.h"
#include "skins/OverlayHost.h"

#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Closed hosts go with deleteLater, which only the event loop's own level runs.
bool deleted(const QPointer<QObject>& object) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return object.isNull();
}

class Dialog : public QWidget {
public:
    QSize sizeHint() const override { return {200, 100}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x15, 0x13, 0x1B));
    }
};

struct Window {
    Window() {
        window.resize(600, 400);
        beneath = new QPushButton(QStringLiteral("beneath"), &window);
        beneath->setGeometry(0, 0, 100, 40);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    OverlayHost* open(bool dismissible) {
        dialog = new Dialog;
        OverlayHost::Options options;
        options.dismissible = dismissible;
        return OverlayHost::open(beneath, dialog, options, [this] { ++dismissals; });
    }

    QWidget window;
    QPushButton* beneath;
    QPointer<Dialog> dialog;
    int dismissals = 0;
};

TEST(OverlayHost, CentresTheDialogOverABarrierThatCoversTheWindow) {
    Window w;
    OverlayHost* host = w.open(true);
    EXPECT_EQ(OverlayHost::of(w.dialog), host);
    EXPECT_EQ(host->geometry(), w.window.rect());
    EXPECT_EQ(w.dialog->geometry(), QRect(200, 150, 200, 100));
    w.window.resize(800, 400);
    EXPECT_EQ(w.dialog->geometry(), QRect(300, 150, 200, 100));
    // A grab of the window shows the dialog on its veil.
    const QImage grab = w.window.grab().toImage();
    EXPECT_EQ(grab.pixelColor(400, 200), QColor(0x15, 0x13, 0x1B));
    EXPECT_NE(grab.pixelColor(700, 50), QColor(0x15, 0x13, 0x1B));
    host->finish();
}

TEST(OverlayHost, ATapOnTheBarrierClosesWithoutAResultAndReachesNothingBeneath) {
    Window w;
    QSignalSpy clicks(w.beneath, &QPushButton::clicked);
    OverlayHost* host = w.open(true);
    QPointer<QObject> watched(host);
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(w.dismissals, 0) << "a tap inside the dialog keeps it";
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(w.dismissals, 1);
    EXPECT_EQ(clicks.size(), 0);
    EXPECT_TRUE(deleted(watched));
    EXPECT_TRUE(w.dialog.isNull());
}

TEST(OverlayHost, ADialogThatOnlyItsButtonsCloseIgnoresTheBarrierAndEscape) {
    Window w;
    OverlayHost* host = w.open(false);
    QPointer<QObject> watched(host);
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClick(host, Qt::Key_Escape);
    EXPECT_TRUE(host->isVisible());
    host->finish();
    host->dismiss();
    EXPECT_EQ(w.dismissals, 0);
    EXPECT_TRUE(deleted(watched));
}

// As in the program: the runner's window holds the application's root view, which provides the
// catalogue; a dialog laid over the window itself could not read it.
TEST(OverlayHost, ADialogLiesOverTheApplicationsViewInsideTheRunnersWindowAndReadsItsCatalogue) {
    Window w;
    auto* app = new QWidget(&w.window);
    app->setGeometry(0, 0, 600, 400);
    provideAppLocalizations(app, lookupAppLocalizations(AppLocale{QStringLiteral("ja")}));
    auto* panel = new QWidget(app);
    app->show();
    auto* dialog = new Dialog;
    OverlayHost* host = OverlayHost::open(panel, dialog, {});
    EXPECT_EQ(host->parentWidget(), app);
    EXPECT_EQ(host->geometry(), app->rect());
    EXPECT_EQ(&l10n(dialog), &l10n(app));
    host->finish();
}

TEST(OverlayHost, EscapeClosesADismissibleDialogOnce) {
    Window w;
    OverlayHost* host = w.open(true);
    QTest::keyClick(host, Qt::Key_Escape);
    host->dismiss();
    EXPECT_EQ(w.dismissals, 1);
}

} // namespace
