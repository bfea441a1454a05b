#include "VividtoneWindow.h"

#include "Box.h"
#include "Divider.h"
#include "PainterView.h"
#include "PixelKnobPainter.h"
#include "RetroButton.h"
#include "StageLamp.h"
#include "TextStyles.h"

#include "player/PlayerController.h"
#include "player/VividtoneStage.h"
#include "skins/KnobControl.h"
#include "skins/TextView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace retro {

namespace {

constexpr std::array<QRgb, 6> lampColours{palette::teal,     palette::teal, palette::lavender,
                                          palette::lavender, palette::pink, palette::pink};

} // namespace

VividtoneWindow::VividtoneWindow(PlayerController& controller, QWidget* parent)
    : Window(new QWidget, false, parent), controller_(controller),
      knob_(new KnobControl(0.05, [&controller](double amount) { controller.setVividtone(amount); })),
      face_(new PainterView(std::make_unique<PixelKnobPainter>(0.0, false, false))),
      percentage_(new TextView(vt(44, palette::ink, 0.9))), character_(new TextView(silk(11))),
      a_(new RetroButton(50, RetroButton::text(QStringLiteral("A"), vt(26)),
                         [&controller] {
                             if (!controller.comparing()) {
                                 controller.toggleVividtoneCompare();
                             }
                         })),
      b_(new RetroButton(50, RetroButton::text(QStringLiteral("B"), vt(26)), [&controller] {
          if (controller.comparing()) {
              controller.toggleVividtoneCompare();
          }
      })) {
    auto* column = new QVBoxLayout(child());
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    knob_->setFixedSize(100, 100);
    knob_->setFace(face_);
    connect(knob_, &KnobControl::focusedChanged, this, [this] { syncFace(); });
    top->addWidget(knob_, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(percentage_);
    right->addWidget(character_);
    right->addSpacing(6);
    auto* ab = new Box(3);
    auto* abRow = new QHBoxLayout(ab);
    abRow->setContentsMargins(0, 0, 0, 0);
    abRow->setSpacing(0);
    abRow->setSizeConstraint(QLayout::SetFixedSize);
    abRow->addWidget(a_);
    abRow->addWidget(new Divider);
    abRow->addWidget(b_);
    right->addWidget(ab, 0, Qt::AlignLeft);
    right->addStretch(1);
    top->addLayout(right, 1);
    column->addLayout(top);

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    for (std::size_t i = 0; i < lamps_.size(); ++i) {
        lamps_[i] = new StageLamp(lampColours[i]);
        grid->addWidget(lamps_[i], static_cast<int>(i / 3), static_cast<int>(i % 3));
    }
    for (int c = 0; c < 3; ++c) {
        grid->setColumnStretch(c, 1);
    }
    column->addLayout(grid);
}

void VividtoneWindow::syncFace() {
    face_->setPainter(
        std::make_unique<PixelKnobPainter>(controller_.vividtone(), controller_.comparing(), knob_->focused()));
}

void VividtoneWindow::sync(const AppLocalizations& texts) {
    setTitle(QStringLiteral("Vividtone"));
    const double amount = controller_.vividtone();
    const bool comparing = controller_.comparing();
    knob_->setValue(amount);
    knob_->setLabel(texts.vividtoneKnob());
    syncFace();

    percentage_->setText(
        QStringLiteral("%1%").arg(static_cast<int>(std::lround(100 * amount)), 3, 10, QLatin1Char('0')));
    percentage_->setStyle(percentage_->style().withColor(QColor::fromRgba(comparing ? palette::grey : palette::ink)));
    character_->setText((comparing ? texts.vividtoneOriginal() : vividtoneCharacter(texts, amount)).toUpper());
    a_->setLabel(texts.listenOriginal());
    b_->setLabel(texts.listenVividtone());
    a_->setActive(comparing);
    b_->setActive(!comparing);

    for (std::size_t i = 0; i < lamps_.size(); ++i) {
        const VividtoneStage& stage = vividtoneStages[i];
        lamps_[i]->sync(stage.short_(texts), comparing ? 0.0 : stage.level(amount), stage.name(texts));
    }
}

} // namespace retro
