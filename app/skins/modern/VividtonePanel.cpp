#include "skins/modern/VividtonePanel.h"

#include "l10n/AppLocalizations.h"
#include "player/PlayerController.h"
#include "player/VividtoneStage.h"
#include "skins/modern/TextStyles.h"

#include <QEvent>
#include <QHBoxLayout>

#include <cmath>

namespace modern {

VividtonePanel::VividtonePanel(PlayerController& controller, QWidget* parent)
    : Panel(22, parent), controller_(controller), title_(new TextView(sora(18, 600))),
      switch_(new CompareSwitch([this] { controller_.toggleVividtoneCompare(); })), knobArea_(new QWidget),
      knob_(new KnobControl(
          0.05, [this](double amount) { controller_.setVividtone(amount); }, this)),
      face_(new KnobFace), lamps_(new StageLamps) {
    title_->setText(QStringLiteral("Vividtone"));
    auto* heading = new QHBoxLayout;
    heading->addWidget(title_, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    heading->addWidget(switch_, 0, Qt::AlignVCenter);
    column()->addLayout(heading);
    column()->addSpacing(8);
    auto* body = new QHBoxLayout;
    body->setSpacing(8);
    body->addWidget(knobArea_, 1);
    body->addWidget(lamps_, 0);
    column()->addLayout(body, 1);
    knob_->setFace(face_);
    knobArea_->installEventFilter(this);
    knobArea_->setAttribute(Qt::WA_TransparentForMouseEvents);
    knob_->raise();
    connect(knob_, &KnobControl::focusedChanged, this, [this] { syncFace(); });
}

// The knob is the largest square that fits its area, centred in it. The control lies on the panel
// and reaches a little beyond the square, into the panel's padding, so that the glow is not cut off.
bool VividtonePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == knobArea_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        const QRect area = knobArea_->geometry();
        const int side = std::min(area.width(), area.height());
        const QRect square(area.x() + (area.width() - side) / 2, area.y() + (area.height() - side) / 2, side, side);
        knob_->setGeometry(square.adjusted(-KnobFace::bleed, -KnobFace::bleed, KnobFace::bleed, KnobFace::bleed));
    }
    return Panel::eventFilter(watched, event);
}

void VividtonePanel::sync(const AppLocalizations& texts) {
    const double amount = controller_.vividtone();
    const bool comparing = controller_.comparing();
    switch_->sync(texts, comparing);
    knob_->setValue(amount);
    knob_->setLabel(texts.vividtoneKnob());
    caption_ = comparing ? texts.vividtoneOriginal() : vividtoneCharacter(texts, amount);
    syncFace();
    lamps_->sync(texts, amount, comparing);
}

void VividtonePanel::syncFace() {
    const double amount = controller_.vividtone();
    const KnobPainter painter{amount, controller_.comparing(), knob_->focused()};
    face_->setState(painter, QString::number(std::lround(amount * 100.0)) + QLatin1Char('%'), caption_);
}

} // namespace modern
