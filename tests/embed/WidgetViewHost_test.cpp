#include "embed/WidgetViewHost.h"

#include "support/QtApp.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

TEST(WidgetViewHost, RootViewFillsTheHostAndReplacesTheEarlierOne) {
    embed::WidgetViewHost host;
    host.resize(640, 480);
    host.show();
    EXPECT_EQ(host.rootView(), nullptr);

    QPointer<QWidget> first = new QWidget;
    host.setRootView(std::unique_ptr<QWidget>(first.data()));
    QCoreApplication::processEvents();
    EXPECT_EQ(host.rootView(), first.data());
    EXPECT_EQ(first->geometry(), host.rect());
    EXPECT_TRUE(first->isVisible());

    auto second = std::make_unique<QWidget>();
    QWidget* secondView = second.get();
    host.setRootView(std::move(second));
    EXPECT_EQ(host.rootView(), secondView);
    // The earlier view lives until the event loop runs: it may be the one whose handler replaced it.
    ASSERT_FALSE(first.isNull());
    EXPECT_FALSE(first->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    QCoreApplication::processEvents();
    EXPECT_EQ(secondView->geometry(), host.rect());
}

} // namespace
