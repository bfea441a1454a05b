#include "skins/modern/SettingsDialog.h"

#include "l10n/L10n.h"
#include "l10n/LocaleChoice.h"
#include "player/MiniPlayer.h"
#include "player/PlayerController.h"
#include "skins/OverlayHost.h"
#include "skins/SkinText.h"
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

const QStringList languageCodes = {QString(),
                                   QStringLiteral("it"),
                                   QStringLiteral("en"),
                                   QStringLiteral("es"),
                                   QStringLiteral("fr"),
                                   QStringLiteral("de"),
                                   QStringLiteral("pt"),
                                   QStringLiteral("ja"),
                                   QStringLiteral("zh")};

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
    for (const QString& code : languageCodes) {
        auto* pill = new ChoicePill([this, code] { controller_.setLanguage(code); });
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
    folderRow->addWidget(iconLabel(Icon::folder, Palette::mutedText));
    folderRow->addWidget(romFolder_, 1);
    folderRow->addWidget(chooseRoms_);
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
    const QString automatic = lookupAppLocalizations(resolveLocale(QString()))->languageName();
    for (int i = 0; i < languageCodes.size(); ++i) {
        const QString& code = languageCodes[i];
        languages_[static_cast<std::size_t>(i)]->setLabel(
            code.isEmpty() ? texts.languageAutomatic(automatic)
                           : lookupAppLocalizations(resolveLocale(code))->languageName());
        languages_[static_cast<std::size_t>(i)]->setChoiceSelected(controller_.language() == code);
    }

    bool changed = syncVisible(miniSection_, controller_.miniPlayerAvailable());
    miniHeading_->setText(texts.miniPlayer().toUpper());
    miniOption_->setLabel(::miniPlayerOption(texts));
    miniOption_->setChecked(controller_.miniPlayer());
    miniNote_->setText(texts.miniPlayerDetail(texts.miniPlayerQuit()));

    changed |= syncVisible(rolandSection_, !controller_.rolandDevices().empty());
    if (!controller_.rolandDevices().empty()) {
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

    QString fallback;
    switch (controller_.soundFontChoice()) {
    case SoundFontChoice::included:
        fallback = controller_.includedSoundFont();
        break;
    case SoundFontChoice::custom:
        fallback =
            controller_.customSoundFont().isEmpty() ? controller_.includedSoundFont() : controller_.customSoundFont();
        break;
    case SoundFontChoice::fm:
        break;
    }
    summary_->setText(::rolandSummary(texts, controller_.rolandDevices(), fallback));

    const std::vector<RolandDevice> canvases = controller_.soundCanvases();
    syncVisible(canvasBlock_, !canvases.empty());
    if (canvases.empty()) {
        return;
    }
    canvasHeading_->setText(texts.soundCanvasHeading());
    canvasNote_->setText(texts.mt32Note());
    std::vector<QString> values = {QString()};
    for (const RolandDevice& device : canvases) {
        values.push_back(device.name);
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
        canvasPills_[i]->setLabel(i == 0 ? texts.rolandAutomaticWith(rolandName(texts, canvases.front().name))
                                         : rolandName(texts, canvasValues_[i]));
        canvasPills_[i]->setChoiceSelected(controller_.rolandDevice() == canvasValues_[i]);
    }
}

void SettingsDialog::syncSoundFont(const AppLocalizations& texts) {
    soundFontHeading_->setText(texts.soundFontHeading());
    soundFontIntro_->setText(texts.soundFontIntro());
    const QString& includedPath = controller_.includedSoundFont();
    const QString& customPath = controller_.customSoundFont();
    const SoundFontChoice choice = controller_.soundFontChoice();
    if (syncVisible(included_, !includedPath.isEmpty())) {
        frame_->refit();
    }
    included_->setLabel(texts.soundFontIncluded(soundFontName(includedPath)));
    included_->setOptionSelected(choice == SoundFontChoice::included);
    custom_->setLabel(customPath.isEmpty() ? texts.soundFontOther() : texts.soundFontCustom(soundFontName(customPath)));
    custom_->setDetail(customPath);
    custom_->setOptionSelected(choice == SoundFontChoice::custom && !customPath.isEmpty());
    custom_->findChild<SmallButton*>()->setLabel(texts.chooseEllipsis());
    fm_->setLabel(texts.soundFontFm());
    fm_->setOptionSelected(choice == SoundFontChoice::fm);
}

} // namespace modern
