#include "skins/UpdateText.h"

#include "skins/SkinText.h"
#include "update/ReleaseNotes.h"
#include "update/Updates.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>

int updatePercent(const Updates& updates) {
    return static_cast<int>(std::floor(updates.progress() * 100.0));
}

QString updateTitle(const AppLocalizations& texts, const Updates& updates) {
    switch (updates.stage()) {
    case UpdateStage::checking:
        return texts.updateChecking();
    case UpdateStage::upToDate:
        return texts.updateNone();
    default:
        return updates.manifest() ? texts.updateArrived(updates.manifest()->version) : texts.updates();
    }
}

QString updateMessage(const AppLocalizations& texts, const Updates& updates) {
    switch (updates.stage()) {
    case UpdateStage::checking:
        return texts.updateCheckingMessage();
    case UpdateStage::upToDate:
        return texts.updateUpToDate(updates.currentVersion());
    case UpdateStage::downloading:
        return texts.updateDownloading(updatePercent(updates));
    case UpdateStage::installing:
        return texts.updateInstalling();
    case UpdateStage::failed:
        return texts.failedBecause(updates.problem() ? updateProblem(texts, *updates.problem()) : QString());
    case UpdateStage::idle:
    case UpdateStage::available:
        break;
    }
    const std::optional<UpdateManifest>& manifest = updates.manifest();
    if (!manifest) {
        return {};
    }
    return texts.updateOffer(updates.currentVersion(), formatDate(texts, manifest->date),
                             formatMegabytes(texts, manifest->size));
}

QString updateProblem(const AppLocalizations& texts, const UpdateException& problem) {
    const QString& detail = problem.detail();
    switch (problem.problem()) {
    case UpdateProblem::badManifest:
        return texts.updateProblemBadManifest();
    case UpdateProblem::badSignature:
        return texts.updateProblemBadSignature();
    case UpdateProblem::badFileName:
        return texts.updateProblemBadFileName();
    case UpdateProblem::tooBig:
        return texts.updateProblemTooBig();
    case UpdateProblem::mismatch:
        return texts.updateProblemMismatch();
    case UpdateProblem::httpStatus:
        return texts.updateProblemHttpStatus(detail);
    case UpdateProblem::offline:
        return texts.updateProblemOffline();
    case UpdateProblem::timeout:
        return texts.updateProblemTimeout();
    case UpdateProblem::handshake:
        return texts.updateProblemHandshake();
    case UpdateProblem::network:
        return texts.updateProblemNetwork(detail);
    case UpdateProblem::cannotSave:
        return texts.updateProblemCannotSave(detail);
    case UpdateProblem::cannotLaunch:
        return texts.updateProblemCannotLaunch(detail);
    }
    return {};
}

QString updateBadge(const AppLocalizations& texts, const Updates& updates) {
    if (updates.stage() == UpdateStage::downloading) {
        return texts.updateBadgeDownloading(updatePercent(updates));
    }
    return texts.updateBadge(updates.manifest() ? updates.manifest()->version : QString());
}

QString updateNotes(const AppLocalizations& texts, const UpdateManifest& manifest) {
    return releaseNotes(manifest.notes, texts.localeName());
}

std::optional<QString> updateAction(const AppLocalizations& texts, const Updates& updates) {
    switch (updates.stage()) {
    case UpdateStage::available:
        return texts.updateInstall();
    case UpdateStage::failed:
        return texts.retry();
    default:
        return std::nullopt;
    }
}

std::optional<QString> updateDismiss(const AppLocalizations& texts, const Updates& updates) {
    switch (updates.stage()) {
    case UpdateStage::available:
        return texts.later();
    case UpdateStage::downloading:
        return texts.hide();
    case UpdateStage::upToDate:
        return texts.ok();
    case UpdateStage::installing:
        return std::nullopt;
    case UpdateStage::idle:
    case UpdateStage::checking:
    case UpdateStage::failed:
        break;
    }
    return texts.close();
}

void runUpdateAction(Updates& updates) {
    if (updates.manifest()) {
        updates.install();
    } else {
        updates.check(true);
    }
}

void announceUpdate(QWidget* context, Updates* updates, std::function<void(QWidget*, Updates&)> show) {
    if (updates == nullptr || !updates->manifest() || updates->announced() ||
        updates->stage() != UpdateStage::available) {
        return;
    }
    updates->markAnnounced();
    QTimer::singleShot(0, context, [context = QPointer<QWidget>(context), updates, show = std::move(show)] {
        if (context && context->isVisible()) {
            show(context, *updates);
        }
    });
}
