#include "skins/modern/ExportDialog.h"

#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/ExportDialogContent.h"
#include "skins/OverlayHost.h"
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
    const ExportDialogContent content = ExportDialogContent::of(texts, controller_);
    const bool before = content.stage == ExportDialogContent::Stage::choosing;
    const bool running = content.stage == ExportDialogContent::Stage::running;
    const bool ended = content.stage == ExportDialogContent::Stage::ended;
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
        formatHeading_->setText(texts.formatHeading());
        wav_->setLabel(texts.exportWav());
        wav_->setOptionSelected(!mp3_);
        changed |= syncVisible(mp3Option_, content.canExportMp3);
        mp3Option_->setLabel(texts.exportMp3());
        mp3Option_->setOptionSelected(mp3_);
        changed |= syncVisible(heardHeading_, content.vividtoneHeard || content.channelsChanged);
        changed |= syncVisible(vividtone_, content.vividtoneHeard);
        changed |= syncVisible(channels_, content.channelsChanged);
        heardHeading_->setText(texts.exportAsHeardHeading());
        vividtone_->setLabel(content.vividtoneLabel);
        vividtone_->setChecked(withVividtone_);
        channels_->setLabel(texts.exportWithChannels());
        channels_->setChecked(withChannels_);
    } else if (running) {
        progressText_->setText(content.progress);
        progress_->setFraction(content.fraction);
    } else {
        outcome_->setText(content.outcome);
        outcome_->setStyle(sora(14, 400, content.finished ? Palette::softText : Palette::errorText));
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
    // Laid over the window, it speaks the window's language.
    dialog->sync();
}

} // namespace modern
