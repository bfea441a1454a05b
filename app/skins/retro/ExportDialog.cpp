#include "ExportDialog.h"

#include "CheckRow.h"
#include "DialogButton.h"
#include "DialogFrame.h"
#include "RadioRow.h"
#include "TextStyles.h"
#include "UpdateProgress.h"

#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/ExportDialogContent.h"
#include "skins/OverlayHost.h"
#include "skins/Sync.h"
#include "skins/TextView.h"

#include <QVBoxLayout>


namespace retro {

ExportDialog::ExportDialog(PlayerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), mp3_(controller.core().canExportMp3()),
      name_(new TextView(pixel(17, palette::ink, std::nullopt, 700))), choices_(new QWidget),
      formatHeading_(new TextView(pixel(16, palette::ink, std::nullopt, 600))), wav_(new RadioRow([this] {
          mp3_ = false;
          sync();
      })),
      mp3Option_(new RadioRow([this] {
          mp3_ = true;
          sync();
      })),
      vividtone_(new CheckRow([this] {
          withVividtone_ = !withVividtone_;
          sync();
      })),
      channels_(new CheckRow([this] {
          withChannels_ = !withChannels_;
          sync();
      })),
      running_(new QWidget), progressText_(new TextView(pixel(16), 0)), progress_(new UpdateProgress),
      outcome_(new TextView(pixel(16, palette::ink, 1.4), 0)),
      cancel_(new DialogButton(QString(), [this] { close(); }, false)),
      export_(new DialogButton(
          QString(), [this] { controller_.chooseExportFile(mp3_, withChannels_, withVividtone_); }, true)),
      stop_(new DialogButton(QString(), [this] { controller_.cancelExport(); }, false)),
      done_(new DialogButton(QString(), [this] { close(); }, true)) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(name_);
    auto* choices = new QVBoxLayout(choices_);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(4);
    for (QWidget* view : std::initializer_list<QWidget*>{formatHeading_, wav_, mp3Option_, vividtone_, channels_}) {
        choices->addWidget(view);
    }
    column->addWidget(choices_);
    auto* running = new QVBoxLayout(running_);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(10);
    running->addWidget(progressText_);
    running->addWidget(progress_);
    column->addWidget(running_);
    column->addWidget(outcome_);
    frame_ = new DialogFrame(480, body, {cancel_, export_, stop_, done_});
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
    const ExportDialogContent content = ExportDialogContent::of(texts, controller_);
    const bool before = content.stage == ExportDialogContent::Stage::choosing;
    const bool running = content.stage == ExportDialogContent::Stage::running;
    const bool ended = content.stage == ExportDialogContent::Stage::ended;
    bool changed = syncVisible(choices_, before);
    changed |= syncVisible(running_, running);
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
        formatHeading_->setText(texts.detailsFormat() + QLatin1Char(':'));
        wav_->setLabel(texts.exportWav());
        wav_->setSelected(!mp3_);
        changed |= syncVisible(mp3Option_, content.canExportMp3);
        mp3Option_->setLabel(texts.exportMp3());
        mp3Option_->setSelected(mp3_);
        changed |= syncVisible(vividtone_, content.vividtoneHeard);
        changed |= syncVisible(channels_, content.channelsChanged);
        vividtone_->setLabel(content.vividtoneLabel);
        vividtone_->setChecked(withVividtone_);
        channels_->setLabel(texts.exportWithChannels());
        channels_->setChecked(withChannels_);
    } else if (running) {
        progressText_->setText(content.progress);
        progress_->setFraction(content.fraction);
    } else {
        outcome_->setText(content.outcome);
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
    auto* dialog = new ExportDialog(controller);
    OverlayHost::open(context, dialog, options);
    // Laid over the window, it speaks the window's language and fits its width.
    dialog->sync();
    dialog->frame()->refit();
}

} // namespace retro
