#include "skins/ExportDialogContent.h"

#include "l10n/CoreText.h"
#include "player/PlayerController.h"
#include "skins/SkinText.h"

#include <algorithm>
#include <cmath>

namespace {

std::optional<double> fractionOf(const ExportStatus& status) {
    if (!status.duration || *status.duration <= 0.0) {
        return std::nullopt;
    }
    return std::clamp(status.position / *status.duration, 0.0, 1.0);
}

} // namespace

ExportDialogContent ExportDialogContent::of(const AppLocalizations& texts, const PlayerController& controller) {
    ExportDialogContent content;
    const std::optional<ExportJob>& job = controller.exportJob();
    if (!job) {
        content.canExportMp3 = controller.core().canExportMp3();
        content.vividtoneHeard = controller.vividtone() > 0.0 && !controller.comparing();
        content.channelsChanged = controller.channelsChanged();
        content.vividtoneLabel = texts.exportWithVividtone(std::lround(controller.vividtone() * 100.0));
        return content;
    }
    const ExportStatus& status = job->status;
    if (status.running) {
        content.stage = Stage::running;
        content.progress = exportProgress(texts, status.duration, status.position);
        content.fraction = fractionOf(status);
        return content;
    }
    content.stage = Stage::ended;
    content.finished = !status.failed && !status.cancelled;
    content.outcome =
        exportOutcome(texts, status.cancelled, content.finished, coreMessage(texts, status.error), job->path);
    return content;
}
