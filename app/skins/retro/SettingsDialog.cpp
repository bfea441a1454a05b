#include "SettingsDialog.h"

#include "CheckRow.h"
#include "DialogButton.h"
#include "DialogFrame.h"
#include "Menu.h"
#include "Palette.h"
#include "PopUpMenu.h"
#include "RadioRow.h"
#include "TextStyles.h"

#include "l10n/L10n.h"
#include "player/MiniPlayer.h"
#include "player/PlayerController.h"
#include "skins/OverlayHost.h"
#include "skins/SettingsContent.h"
#include "skins/Sync.h"
#include "skins/TextView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace retro {

namespace {

// The ink line between two sections, with its space above and below.
class Rule : public QWidget {
public:
    Rule() { setFixedHeight(14 + 2 + 14); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(0, 14, width(), 2, QColor::fromRgba(palette::ink));
    }
};

// A field-like box: paper in an ink border.
class FieldBox : public QWidget {
public:
    FieldBox() { setFixedHeight(32); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(palette::ink));
        painter.fillRect(rect().adjusted(2, 2, -2, -2), QColor::fromRgba(palette::paper));
    }
};

QVBoxLayout* column(QWidget* view) {
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

TextStyle heading() {
    return pixel(17, palette::ink, std::nullopt, 700);
}

TextStyle note() {
    return pixel(14, palette::grey, 1.3);
}

} // namespace

SettingsDialog::SettingsDialog(PlayerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller),
      languageLabel_(new TextView(pixel(16, palette::ink, std::nullopt, 600))),
      language_(new PopUpMenu([this](QMenu& menu) {
          for (const SettingsChoice& choice : languageChoices(l10n(this), controller_)) {
              checkItem(
                  menu, choice.selected, choice.label, [this, code = choice.value] { controller_.setLanguage(code); },
                  {}, false);
          }
      })),
      miniRule_(new Rule), miniSection_(new QWidget), miniHeading_(new TextView(heading())),
      miniOption_(new CheckRow([this] { controller_.setMiniPlayer(!controller_.miniPlayer()); })),
      miniNote_(new TextView(note(), 0)), rolandRule_(new Rule), rolandSection_(new QWidget),
      rolandHeading_(new TextView(heading())), rolandIntro_(new TextView(pixel(15, palette::ink, 1.4), 0)),
      romFolder_(new TextView(vt(20))), chooseRoms_(new DialogButton(
                                            QString(), [this] { controller_.chooseRomFolder(); }, false)),
      summary_(new TextView(pixel(15, palette::ink, 1.35), 0)), canvasBlock_(new QWidget),
      canvasHeading_(new TextView(pixel(16, palette::ink, std::nullopt, 600))), canvasList_(new QWidget),
      canvasNote_(new TextView(note(), 0)), soundFontRule_(new Rule), soundFontSection_(new QWidget),
      soundFontHeading_(new TextView(heading())), soundFontIntro_(new TextView(pixel(15, palette::ink, 1.4), 0)),
      included_(new RadioRow([this] { controller_.setSoundFontChoice(SoundFontChoice::included); })),
      custom_(new RadioRow([this] {
          if (controller_.customSoundFont().isEmpty()) {
              controller_.chooseSoundFont();
          } else {
              controller_.setSoundFontChoice(SoundFontChoice::custom);
          }
      })),
      chooseSoundFont_(new DialogButton(
          QString(), [this] { controller_.chooseSoundFont(); }, false)),
      fm_(new RadioRow([this] { controller_.setSoundFontChoice(SoundFontChoice::fm); })),
      done_(new DialogButton(
          QString(),
          [this] {
              if (OverlayHost* host = OverlayHost::of(this)) {
                  host->finish();
              }
          },
          true)) {
    auto* body = new QWidget;
    QVBoxLayout* sections = column(body);

    auto* languageRow = new QHBoxLayout;
    languageRow->setSpacing(10);
    languageRow->addWidget(languageLabel_, 0, Qt::AlignVCenter);
    languageRow->addWidget(language_, 0, Qt::AlignVCenter);
    languageRow->addStretch(1);
    sections->addLayout(languageRow);

    sections->addWidget(miniRule_);
    QVBoxLayout* mini = column(miniSection_);
    mini->addWidget(miniHeading_);
    mini->addSpacing(6);
    mini->addWidget(miniOption_);
    auto* noteRow = new QHBoxLayout;
    noteRow->addSpacing(26);
    noteRow->addWidget(miniNote_, 1);
    mini->addLayout(noteRow);
    sections->addWidget(miniSection_);

    sections->addWidget(rolandRule_);
    QVBoxLayout* roland = column(rolandSection_);
    roland->addWidget(rolandHeading_);
    roland->addSpacing(6);
    roland->addWidget(rolandIntro_);
    roland->addSpacing(14);
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(12);
    auto* folderBox = new FieldBox;
    auto* folderText = new QHBoxLayout(folderBox);
    folderText->setContentsMargins(10, 0, 10, 0);
    folderText->addWidget(romFolder_, 1, Qt::AlignVCenter);
    folderRow->addWidget(folderBox, 1);
    folderRow->addWidget(chooseRoms_);
    roland->addLayout(folderRow);
    roland->addSpacing(10);
    roland->addWidget(summary_);
    QVBoxLayout* canvas = column(canvasBlock_);
    canvas->addSpacing(16);
    canvas->addWidget(canvasHeading_);
    canvas->addSpacing(6);
    column(canvasList_);
    canvas->addWidget(canvasList_);
    canvas->addSpacing(6);
    canvas->addWidget(canvasNote_);
    roland->addWidget(canvasBlock_);
    sections->addWidget(rolandSection_);

    sections->addWidget(soundFontRule_);
    QVBoxLayout* soundFont = column(soundFontSection_);
    soundFont->addWidget(soundFontHeading_);
    soundFont->addSpacing(6);
    soundFont->addWidget(soundFontIntro_);
    soundFont->addSpacing(10);
    soundFont->addWidget(included_);
    auto* customRow = new QHBoxLayout;
    customRow->setSpacing(12);
    customRow->addWidget(custom_, 1);
    customRow->addWidget(chooseSoundFont_);
    soundFont->addLayout(customRow);
    soundFont->addWidget(fm_);
    sections->addWidget(soundFontSection_);

    frame_ = new DialogFrame(540, body, {done_});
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
    languageLabel_->setText(texts.language() + QLatin1Char(':'));
    for (const SettingsChoice& choice : languageChoices(texts, controller_)) {
        if (choice.selected) {
            language_->setLabel(choice.label);
        }
    }

    const bool mini = controller_.miniPlayerAvailable();
    bool changed = syncVisible(miniRule_, mini);
    changed |= syncVisible(miniSection_, mini);
    miniHeading_->setText(texts.miniPlayer());
    miniOption_->setLabel(::miniPlayerOption(texts));
    miniOption_->setChecked(controller_.miniPlayer());
    miniNote_->setText(texts.miniPlayerDetail(texts.miniPlayerQuit()));

    const bool roland = controller_.rolandSupported();
    changed |= syncVisible(rolandRule_, roland);
    changed |= syncVisible(rolandSection_, roland);
    if (roland) {
        syncRoland(texts);
    }
    const bool soundFont = controller_.soundFontSupported();
    changed |= syncVisible(soundFontRule_, soundFont);
    changed |= syncVisible(soundFontSection_, soundFont);
    if (soundFont) {
        syncSoundFont(texts);
    }
    if (changed) {
        frame_->refit();
    }
}

void SettingsDialog::syncRoland(const AppLocalizations& texts) {
    rolandHeading_->setText(texts.rolandTitle());
    rolandIntro_->setText(texts.rolandIntro());
    const QString& folder = controller_.romFolder();
    romFolder_->setText(folder.isEmpty() ? texts.noFolderChosen() : folder);
    romFolder_->setStyle(vt(20, folder.isEmpty() ? palette::grey : palette::ink));
    chooseRoms_->setLabel(texts.chooseEllipsis());
    summary_->setText(rolandSummaryOf(texts, controller_));

    const std::vector<SettingsChoice> canvases = soundCanvasChoices(texts, controller_);
    if (syncVisible(canvasBlock_, !canvases.empty())) {
        frame_->refit();
    }
    if (canvases.empty()) {
        return;
    }
    canvasHeading_->setText(texts.soundCanvasLabel());
    canvasNote_->setText(texts.mt32Note());
    std::vector<QString> values;
    for (const SettingsChoice& canvas : canvases) {
        values.push_back(canvas.value);
    }
    if (syncField(canvasValues_, values)) {
        for (RadioRow* row : canvasRows_) {
            delete row;
        }
        canvasRows_.clear();
        for (const QString& value : canvasValues_) {
            auto* row = new RadioRow([this, value] { controller_.setRolandDevice(value); });
            canvasList_->layout()->addWidget(row);
            canvasRows_.push_back(row);
        }
        frame_->refit();
    }
    for (std::size_t i = 0; i < canvasRows_.size(); ++i) {
        canvasRows_[i]->setLabel(canvases[i].label);
        canvasRows_[i]->setSelected(canvases[i].selected);
    }
}

void SettingsDialog::syncSoundFont(const AppLocalizations& texts) {
    soundFontHeading_->setText(texts.soundFontTitle());
    soundFontIntro_->setText(texts.soundFontIntro());
    const SoundFontChoices choices = soundFontChoices(texts, controller_);
    if (syncVisible(included_, choices.included)) {
        frame_->refit();
    }
    included_->setLabel(choices.includedLabel);
    included_->setSelected(choices.includedSelected);
    custom_->setLabel(choices.customLabel);
    custom_->setSelected(choices.customSelected);
    chooseSoundFont_->setLabel(texts.chooseEllipsis());
    fm_->setLabel(choices.fmLabel);
    fm_->setSelected(choices.fmSelected);
}

void showSettings(QWidget* context, PlayerController& controller) {
    auto* dialog = new SettingsDialog(controller);
    OverlayHost::open(context, dialog, {});
    // Laid over the window, it speaks the window's language and fits its width.
    dialog->sync();
    dialog->frame()->refit();
}

} // namespace retro
