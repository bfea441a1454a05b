#pragma once

#include "UpdateException.h"
#include "UpdateManifest.h"
#include "UpdateRequest.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QObject;

// The client of the update feed: fetches and checks this platform's signed manifest, downloads the
// installer it names into a private folder while checking size and SHA-256, empties that folder at
// the next start, and holds the launcher that starts a downloaded installer. It keeps no state
// between calls; Updates keeps calls from overlapping. Everything runs on the UI thread, and the
// outcome of a call arrives later, never inside it: exactly one of its done and failed callbacks
// runs, unless context (which owns the call) is destroyed first.
class Updater {
public:
    // Starts a downloaded installer and returns once it runs; throws UpdateException cannotLaunch.
    using Launcher = std::function<void(const QString& installer)>;
    using Failed = UpdateRequest::Failed;

    // The running build: a manifest offers an update exactly when its build is greater.
    static constexpr std::int64_t runningBuild = 4;

    Updater(QUrl baseUri, QString publicKey, QString folder, Launcher launcher,
            QString platform = QStringLiteral("linux"), UpdateRequest::Limits limits = {});
    virtual ~Updater() = default;

    // The updater of this program, from the feed's base address and public key given to the build;
    // none when either is missing.
    static std::unique_ptr<Updater> forThisApp();
    // None when either setting is empty.
    static std::unique_ptr<Updater> fromSettings(const QString& baseUri, const QString& publicKey);
    // "quaverlark-update" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache).
    static QString downloadFolder();

    const QString& platform() const { return platform_; }
    std::int64_t build() const { return runningBuild; }
    const QUrl& baseUri() const { return baseUri_; }
    const QString& publicKey() const { return publicKey_; }
    const QString& folder() const { return folder_; }
    const Launcher& launcher() const { return launcher_; }
    // The platform's manifest in the feed's folder ("linux.json").
    QUrl manifestUrl() const;

    // done gets the manifest of a newer build, or none when the feed offers nothing newer.
    virtual void check(QObject* context, std::function<void(std::optional<UpdateManifest>)> done, Failed failed) const;
    // Streams the installer into the folder; progress gets the fraction done after every chunk, and
    // done the path of the checked installer, now executable. A failed download leaves no file.
    virtual void download(QObject* context, const UpdateManifest& manifest, std::function<void(double)> progress,
                          std::function<void(const QString&)> done, Failed failed) const;
    // Empties the folder except for the installer's logs; file-system failures end it silently.
    virtual void cleanUp() const;

private:
    QString platform_;
    QUrl baseUri_;
    QString publicKey_;
    QString folder_;
    Launcher launcher_;
    UpdateRequest::Limits limits_;
};
