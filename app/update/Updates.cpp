#include "Updates.h"

#include <cmath>

namespace {

int percentage(double fraction) {
    return static_cast<int>(std::floor(fraction * 100));
}

} // namespace

Updates::Updates(std::unique_ptr<Updater> updater, InstallCallback onInstalled, QObject* parent)
    : QObject(parent), updater_(std::move(updater)), onInstalled_(std::move(onInstalled)) {}

bool Updates::busy() const {
    return stage_ == UpdateStage::checking || stage_ == UpdateStage::downloading || stage_ == UpdateStage::installing;
}

void Updates::check(bool manual) {
    if (busy()) {
        return;
    }
    stage_ = UpdateStage::checking;
    problem_.reset();
    emit changed();
    updater_->check(
        this,
        [this, manual](std::optional<UpdateManifest> found) {
            if (found) {
                stage_ = UpdateStage::available;
            } else {
                stage_ = manual ? UpdateStage::upToDate : UpdateStage::idle;
            }
            manifest_ = std::move(found);
            if (manual) {
                announced_ = true;
            }
            emit changed();
        },
        [this, manual](const UpdateException& failure) {
            stage_ = manual ? UpdateStage::failed : UpdateStage::idle;
            if (manual) {
                problem_ = failure;
            }
            emit changed();
        });
}

void Updates::install() {
    if (!manifest_ || busy()) {
        return;
    }
    stage_ = UpdateStage::downloading;
    progress_ = 0;
    problem_.reset();
    emit changed();
    updater_->download(
        this, *manifest_, [this](double fraction) { progressed(fraction); },
        [this](const QString& installer) { installed(installer); },
        [this](const UpdateException& failure) { failInstall(failure); });
}

void Updates::start() {
    updater_->cleanUp();
    check(false);
}

void Updates::markAnnounced() {
    announced_ = true;
}

void Updates::progressed(double fraction) {
    if (percentage(fraction) != percentage(progress_)) {
        progress_ = fraction;
        emit changed();
    }
}

void Updates::installed(const QString& installer) {
    stage_ = UpdateStage::installing;
    emit changed();
    try {
        updater_->launcher()(installer);
    } catch (const UpdateException& failure) {
        failInstall(failure);
        return;
    }
    onInstalled_();
}

void Updates::failInstall(const UpdateException& failure) {
    stage_ = UpdateStage::failed;
    problem_ = failure;
    emit changed();
}
