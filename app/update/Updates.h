#pragma once

#include "UpdateException.h"
#include "UpdateManifest.h"
#include "Updater.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// checking, downloading and installing are busy: nothing else starts while one runs.
enum class UpdateStage { idle, checking, available, upToDate, downloading, installing, failed };

// The update state both skins show: whether a check runs, the update found, how far its download
// is, why the last step failed, and whether the found update was already shown. It turns the
// screens' requests and start-up's silent check into calls of the updater and emits changed()
// after each change, synchronously. Everything runs on the UI thread; only UpdateExceptions are
// expected from the updater, and they end up in the state, never with the caller.
class Updates : public QObject {
    Q_OBJECT

public:
    // Runs once the installer has started; start-up gives one that ends the process.
    using InstallCallback = std::function<void()>;

    Updates(std::unique_ptr<Updater> updater, InstallCallback onInstalled, QObject* parent = nullptr);

    const Updater& updater() const { return *updater_; }
    // The running version.
    QString currentVersion() const { return QStringLiteral("0.1.3"); }
    UpdateStage stage() const { return stage_; }
    bool busy() const;
    // The newer build found, kept through a failed download so that it can be tried again.
    const std::optional<UpdateManifest>& manifest() const { return manifest_; }
    // The download's fraction, stored only when its whole percentage changes.
    double progress() const { return progress_; }
    const std::optional<UpdateException>& problem() const { return problem_; }
    // Set by a check by hand, or by the skin that showed a silently found update; never reset.
    bool announced() const { return announced_; }

    // A silent check (manual false) that fails or finds nothing leaves no trace.
    void check(bool manual = false);
    // Downloads and starts the found update; the install callback then ends the process.
    void install();
    // Start-up's road: the clean-up of the download folder, then a silent check.
    void start();
    // Without notification.
    void markAnnounced();

signals:
    void changed();

private:
    void progressed(double fraction);
    void installed(const QString& installer);
    void failInstall(const UpdateException& failure);

    std::unique_ptr<Updater> updater_;
    InstallCallback onInstalled_;
    UpdateStage stage_ = UpdateStage::idle;
    std::optional<UpdateManifest> manifest_;
    double progress_ = 0;
    std::optional<UpdateException> problem_;
    bool announced_ = false;
};
