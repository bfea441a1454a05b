#include "skins/modern/ExportDialog.h"

#include "l10n/CoreText.h"
#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/OverlayHost.h"
#include "skins/SkinText.h"
#include "skins/Sync.h"
#include "skins/TextView.h"
#include "skins/modern/CheckOption.h"
#include "skins/modern/DialogButton.h"
#include "skins/modern/DialogFrame.h"
#include "skins/modern/Palette.h"
#include "skins/modern/RadioOption.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/UpdateProgress.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace modern {

ExportDialog::ExportDialog(PlayerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), mp3_(controller.core().canExportMp3()),
      name_(new TextView(mono(13, 400, Palette::softText))), choices_(new QWidget),
      formatHeading_(new TextView(label())), wav_(new RadioOption([this] {
          mp3_ = false;
          sync();
      })),
      mp3Option_(new RadioOption([this] {
          mp3_ = true;
          sync();
      })),
      heardHeading_(new TextView(label())), vividtone_(new CheckOption([this] {
          withVividtone_ = !withVividtone_;
          sync();
      })),
      channels_(new CheckOption([this] {
          withChannels_ = !withChannels_;
          sync();
      })),
      progressText_(new TextView(sora(14, 400, Palette::softText), 0)), progress_(new UpdateProgress),
      outcome_(new TextView(sora(14, 400, Palette::softText), 0)),
      cancel_(new DialogButton(DialogButton::Kind::plain, [this] { close(); })),
      export_(new DialogButton(DialogButton::Kind::primary,
                               [this] { controller_.chooseExportFile(mp3_, withChannels_, withVividtone_); })),
      stop_(new DialogButton(DialogButton::Kind::plain, [this] { controller_.cancelExport(); })),
      done_(new DialogButton(DialogButton::Kind::primary, [this] { close(); })) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(name_);
    auto* choices = new QVBoxLayout(choices_);
    choices->setContentsMargins(0, 4, 0, 0);
    choices->setSpacing(4);
    for (QWidget* view : std::initializer_list<QWidget*>{formatHeading_, wav_, mp3Option_}) {
        choices->addWidget(view);
    }
    choices->addSpacing(12);
    for (QWidget* view : std::initializer_list<QWidget*>{heardHeading_, vividtone_, channels_}) {
        choices->addWidget(view);
    }
    column->addWidget(choices_);
    column->addWidget(progressText_);
    column->addWidget(progress_);
    column->addWidget(outcome_);
    frame_ = new DialogFrame(460, body, {cancel_, export_, stop_, done_});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    connect(&controller, &PlayerController::changed, this, [this] { sync(); });
    sync();
}

void ExportDialog::sync() {
    // Before it is laid over the window the dialog reads the controller's catalogue.
    const auto own = controller_.texts();
    const AppLocalizations& texts = parentWidget() != nullptr ? l10n(this) : *own;
    frame_->setTitle(texts.exportTitle());
    name_->setText(controller_.exportName());
    const std::optional<ExportJob>& job = controller_.exportJob();
    const bool before = !job;
    const bool running = job && job->status.running;
    const bool ended = job && !running;
    bool changed = syncVisible(choices_, before);
    changed |= syncVisible(progressText_, running);
    changed |= syncVisible(progress_, running);
    changed |= syncVisible(outcome_, ended);
    changed |= syncVisible(cancel_, before);
    changed |= syncVisible(export_, before);
    changed |= syncVisible(stop_, running);
    changed |= syncVisible(done_, ended);
    cancel_->setLabel(texts.cancel());
    export_->setLabel(texts.exportButton());
    stop_->setLabel(texts.cancel());
    done_->setLabel(texts.done());

    if (before) {
        const bool canMp3 = controller_.core().canExportMp3();
        formatHeading_->setText(texts.formatHeading());
        wav_->setLabel(texts.exportWav());
        wav_->setOptionSelected(!mp3_);
        changed |= syncVisible(mp3Option_, canMp3);
        mp3Option_->setLabel(texts.exportMp3());
        mp3Option_->setOptionSelected(mp3_);
        const bool heard = controller_.vividtone() > 0.0 && !controller_.comparing();
        const bool channels = controller_.channelsChanged();
        changed |= syncVisible(heardHeading_, heard || channels);
        changed |= syncVisible(vividtone_, heard);
        changed |= syncVisible(channels_, channels);
        heardHeading_->setText(texts.exportAsHeardHeading());
        vividtone_->setLabel(texts.exportWithVividtone(std::lround(controller_.vividtone() * 100.0)));
        vividtone_->setChecked(withVividtone_);
        channels_->setLabel(texts.exportWithChannels());
        channels_->setChecked(withChannels_);
    } else if (running) {
        const ExportStatus& status = job->status;
        progressText_->setText(exportProgress(texts, status.duration, status.position));
        std::optional<double> fraction;
        if (status.duration && *status.duration > 0.0) {
            fraction = std::clamp(status.position / *status.duration, 0.0, 1.0);
        }
        progress_->setFraction(fraction);
    } else {
        const ExportStatus& status = job->status;
        const bool finished = !status.failed && !status.cancelled;
        outcome_->setText(
            exportOutcome(texts, status.cancelled, finished, coreMessage(texts, status.error), job->path));
        outcome_->setStyle(sora(14, 400, finished ? Palette::softText : Palette::errorText));
    }
    if (changed) {
        frame_->refit();
    }
}

void ExportDialog::close() {
    controller_.dismissExport();
    if (OverlayHost* host = OverlayHost::of(this)) {
        host->finish();
    }
}

void showExport(QWidget* context, PlayerController& controller) {
    OverlayHost::Options options;
    options.dismissible = false;
    OverlayHost::open(context, new ExportDialog(controller), options);
}

} // namespace modern
