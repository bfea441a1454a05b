#include "skins/modern/SettingsDialog.h"

#include "l10n/L10n.h"
#include "player/MiniPlayer.h"
#include "player/PlayerController.h"
#include "skins/OverlayHost.h"
#include "skins/SettingsContent.h"
#include "skins/Sync.h"
#include "skins/TextView.h"
#include "skins/modern/Box.h"
#include "skins/modern/CheckOption.h"
#include "skins/modern/ChoicePill.h"
#include "skins/modern/DialogButton.h"
#include "skins/modern/DialogFrame.h"
#include "skins/modern/Palette.h"
#include "skins/modern/RadioOption.h"
#include "skins/modern/SmallButton.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/Theme.h"
#include "skins/modern/WrapLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace modern {

namespace {

QVBoxLayout* section(QWidget* view, int spacing = 10) {
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

TextView* note(int lines = 0) {
    return new TextView(sora(13, 400, Palette::mutedText), lines);
}

} // namespace

SettingsDialog::SettingsDialog(PlayerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), languageHeading_(new TextView(label())), miniSection_(new QWidget),
      miniHeading_(new TextView(label())),
      miniOption_(new CheckOption([this] { controller_.setMiniPlayer(!controller_.miniPlayer()); })), miniNote_(note()),
      rolandSection_(new QWidget), rolandHeading_(new TextView(label())), rolandIntro_(note()),
      romFolder_(new TextView(mono(13, 400, Palette::softText))),
      chooseRoms_(new SmallButton(Icon::folder, false, [this] { controller_.chooseRomFolder(); })),
      summary_(new TextView(sora(13, 400, Palette::softText), 0)), canvasBlock_(new QWidget),
      canvasHeading_(new TextView(label())), canvasNote_(note()), soundFontSection_(new QWidget),
      soundFontHeading_(new TextView(label())), soundFontIntro_(note()),
      included_(new RadioOption([this] { controller_.setSoundFontChoice(SoundFontChoice::included); })),
      custom_(new RadioOption([this] {
          if (controller_.customSoundFont().isEmpty()) {
              controller_.chooseSoundFont();
          } else {
              controller_.setSoundFontChoice(SoundFontChoice::custom);
          }
      })),
      fm_(new RadioOption([this] { controller_.setSoundFontChoice(SoundFontChoice::fm); })),
      done_(new DialogButton(DialogButton::Kind::primary, [this] {
          if (OverlayHost* host = OverlayHost::of(this)) {
              host->finish();
          }
      })) {
    auto* body = new QWidget;
    QVBoxLayout* sections = section(body, 24);

    auto* languages = new QWidget;
    QVBoxLayout* languageColumn = section(languages);
    languageColumn->addWidget(languageHeading_);
    auto* pills = new QWidget;
    auto* pillRow = new WrapLayout(8, 8, false, pills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    for (const SettingsChoice& choice : languageChoices(*controller.texts(), controller)) {
        auto* pill = new ChoicePill([this, code = choice.value] { controller_.setLanguage(code); });
        pillRow->addWidget(pill);
        languages_.push_back(pill);
    }
    languageColumn->addWidget(pills);
    sections->addWidget(languages);

    QVBoxLayout* miniColumn = section(miniSection_, 6);
    miniColumn->addWidget(miniHeading_);
    miniColumn->addWidget(miniOption_);
    // Under the option's label, past its box.
    auto* noteRow = new QHBoxLayout;
    noteRow->addSpacing(30);
    noteRow->addWidget(miniNote_, 1);
    miniColumn->addLayout(noteRow);
    sections->addWidget(miniSection_);

    QVBoxLayout* rolandColumn = section(rolandSection_);
    rolandColumn->addWidget(rolandHeading_);
    rolandColumn->addWidget(rolandIntro_);
    auto* folderBox = new Box(Palette::well, Palette::dimBorder, 14.0);
    auto* folderRow = new QHBoxLayout(folderBox);
    folderRow->setContentsMargins(14, 8, 8, 8);
    folderRow->setSpacing(10);
    // The text keeps its own height, so that it stands level with the icon and the button.
    folderRow->addWidget(iconLabel(Icon::folder, Palette::mutedText), 0, Qt::AlignVCenter);
    folderRow->addWidget(romFolder_, 1, Qt::AlignVCenter);
    folderRow->addWidget(chooseRoms_, 0, Qt::AlignVCenter);
    rolandColumn->addWidget(folderBox);
    rolandColumn->addWidget(summary_);
    QVBoxLayout* canvasColumn = section(canvasBlock_, 8);
    canvasColumn->setContentsMargins(0, 10, 0, 0);
    canvasColumn->addWidget(canvasHeading_);
    canvasColumn->addWidget(canvasNote_);
    auto* canvasPills = new QWidget;
    canvasRow_ = new WrapLayout(8, 8, false, canvasPills);
    canvasRow_->setContentsMargins(0, 0, 0, 0);
    canvasColumn->addWidget(canvasPills);
    rolandColumn->addWidget(canvasBlock_);
    sections->addWidget(rolandSection_);

    QVBoxLayout* soundFontColumn = section(soundFontSection_, 6);
    soundFontColumn->addWidget(soundFontHeading_);
    soundFontColumn->addWidget(soundFontIntro_);
    soundFontColumn->addWidget(included_);
    auto* chooseSoundFont = new SmallButton(Icon::folder, false, [this] { controller_.chooseSoundFont(); });
    custom_->setTrailing(chooseSoundFont);
    soundFontColumn->addWidget(custom_);
    soundFontColumn->addWidget(fm_);
    sections->addWidget(soundFontSection_);

    frame_ = new DialogFrame(520, body, {done_});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    connect(&controller, &PlayerController::changed, this, [this] { sync(); });
    sync();
}

void SettingsDialog::sync() {
    // Before it is laid over the window the dialog reads the controller's catalogue.
    const auto own = controller_.texts();
    const AppLocalizations& texts = parentWidget() != nullptr ? l10n(this) : *own;
    frame_->setTitle(texts.settings());
    done_->setLabel(texts.done());

    languageHeading_->setText(texts.languageHeading());
    const std::vector<SettingsChoice> languages = languageChoices(texts, controller_);
    for (std::size_t i = 0; i < languages.size(); ++i) {
        languages_[i]->setLabel(languages[i].label);
        languages_[i]->setChoiceSelected(languages[i].selected);
    }

    bool changed = syncVisible(miniSection_, controller_.miniPlayerAvailable());
    miniHeading_->setText(texts.miniPlayer().toUpper());
    miniOption_->setLabel(::miniPlayerOption(texts));
    miniOption_->setChecked(controller_.miniPlayer());
    miniNote_->setText(texts.miniPlayerDetail(texts.miniPlayerQuit()));

    changed |= syncVisible(rolandSection_, controller_.rolandSupported());
    if (controller_.rolandSupported()) {
        syncRoland(texts);
    }
    changed |= syncVisible(soundFontSection_, controller_.soundFontSupported());
    if (controller_.soundFontSupported()) {
        syncSoundFont(texts);
    }
    if (changed) {
        frame_->refit();
    }
}

void SettingsDialog::syncRoland(const AppLocalizations& texts) {
    rolandHeading_->setText(texts.rolandHeading());
    rolandIntro_->setText(texts.rolandIntro());
    const QString& folder = controller_.romFolder();
    romFolder_->setText(folder.isEmpty() ? texts.noFolderChosen() : folder);
    romFolder_->setStyle(folder.isEmpty() ? sora(13, 400, Palette::labelText) : mono(13, 400, Palette::softText));
    chooseRoms_->setLabel(texts.chooseEllipsis());

    summary_->setText(rolandSummaryOf(texts, controller_));

    const std::vector<SettingsChoice> canvases = soundCanvasChoices(texts, controller_);
    syncVisible(canvasBlock_, !canvases.empty());
    if (canvases.empty()) {
        return;
    }
    canvasHeading_->setText(texts.soundCanvasHeading());
    canvasNote_->setText(texts.mt32Note());
    std::vector<QString> values;
    for (const SettingsChoice& canvas : canvases) {
        values.push_back(canvas.value);
    }
    if (syncField(canvasValues_, values)) {
        for (ChoicePill* pill : canvasPills_) {
            delete pill;
        }
        canvasPills_.clear();
        for (const QString& value : canvasValues_) {
            auto* pill = new ChoicePill([this, value] { controller_.setRolandDevice(value); });
            canvasRow_->addWidget(pill);
            canvasPills_.push_back(pill);
        }
        frame_->refit();
    }
    for (std::size_t i = 0; i < canvasPills_.size(); ++i) {
        canvasPills_[i]->setLabel(canvases[i].label);
        canvasPills_[i]->setChoiceSelected(canvases[i].selected);
    }
}

void SettingsDialog::syncSoundFont(const AppLocalizations& texts) {
    soundFontHeading_->setText(texts.soundFontHeading());
    soundFontIntro_->setText(texts.soundFontIntro());
    const SoundFontChoices choices = soundFontChoices(texts, controller_);
    if (syncVisible(included_, choices.included)) {
        frame_->refit();
    }
    included_->setLabel(choices.includedLabel);
    included_->setOptionSelected(choices.includedSelected);
    custom_->setLabel(choices.customLabel);
    custom_->setDetail(controller_.customSoundFont());
    custom_->setOptionSelected(choices.customSelected);
    custom_->findChild<SmallButton*>()->setLabel(texts.chooseEllipsis());
    fm_->setLabel(choices.fmLabel);
    fm_->setOptionSelected(choices.fmSelected);
}

} // namespace modern
