#include "StartApp.h"

#include "FollowSkinInDock.h"
#include "MiniPlayer.h"
#include "QuaverlarkApp.h"
#include "StartupErrorApp.h"

#include "core/FfiLibraryStore.h"
#include "core/FfiPlayerCore.h"
#include "embed/ViewHost.h"
#include "update/Updates.h"

#include <QSystemTrayIcon>
#include <QTimer>
#include <QtDebug>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// The controller of a started application, for the one road that disposes it.
PlayerController* startedController = nullptr;

// An update installer runs: it closes this program and opens the new one.
[[noreturn]] void endForInstaller() {
    if (startedController != nullptr) {
        startedController->dispose();
    }
    std::fflush(nullptr);
    std::_Exit(0);
}

std::unique_ptr<QuaverlarkApp> startPlayer(embed::BinaryMessenger& messenger, const UpdaterFactory& makeUpdater) {
    std::unique_ptr<LibraryStore> store;
    std::optional<QString> unopened;
    try {
        store = FfiLibraryStore::open();
    } catch (const CoreException& e) {
        qDebug().noquote() << QStringLiteral("quaverlark: ") + e.message();
        unopened = FfiLibraryStore::defaultDatabase();
    }
    std::unique_ptr<Updates> updates;
    if (std::unique_ptr<Updater> updater = makeUpdater()) {
        updates = std::make_unique<Updates>(std::move(updater), endForInstaller);
    }
    auto controller = std::make_unique<PlayerController>(
        FfiPlayerCore::open(), QSystemTrayIcon::isSystemTrayAvailable(), std::move(store), updates.get(), messenger);
    controller->restore();
    if (unopened) {
        controller->libraryNotOpened(*unopened);
    }
    controller->start();
    followSkinInDock(*controller, messenger);
    new MiniPlayer(*controller, messenger, controller.get());
    return std::make_unique<QuaverlarkApp>(std::move(controller), std::move(updates));
}

} // namespace

void startApp(embed::ViewHost& host, embed::BinaryMessenger& messenger, const UpdaterFactory& makeUpdater) {
    std::unique_ptr<QuaverlarkApp> app;
    try {
        // Made inside, so that a failure destroys the engine (its thread and the audio device) and
        // the library before the error shows.
        app = startPlayer(messenger, makeUpdater);
    } catch (const CoreException& e) {
        host.setRootView(std::make_unique<StartupErrorApp>(e.message()));
        return;
    } catch (const std::exception& e) {
        host.setRootView(std::make_unique<StartupErrorApp>(QString::fromUtf8(e.what())));
        return;
    }
    PlayerController& controller = app->controller();
    Updates* updates = app->updates();
    QuaverlarkApp* root = app.get();
    startedController = &controller;
    host.setRootView(std::move(app));
    controller.openInitialFiles();
    if (updates != nullptr) {
        auto* timer = new QTimer(root);
        timer->setObjectName(QStringLiteral("quaverlark-update-timer"));
        timer->setSingleShot(true);
        timer->setInterval(3000);
        QObject::connect(timer, &QTimer::timeout, updates, &Updates::start);
        timer->start();
    }
}
