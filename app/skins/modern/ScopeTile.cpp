#include "skins/modern/ScopeTile.h"

#include "skins/modern/Palette.h"
#include "skins/modern/TextStyles.h"

#include <QVBoxLayout>

namespace modern {

ScopeTile::ScopeTile(int channel, QWidget* parent)
    : Box(Palette::well, Palette::dimBorder, 16.0, parent), label_(new TextView(sora(13, 600, Palette::softText))),
      trace_(new ScopePainter(channel)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    column->addWidget(label_);
    column->addWidget(trace_, 1);
}

void ScopeTile::sync(const QString& label, const PlayerController::ScopeBuffer& samples) {
    label_->setText(label);
    trace_->setSamples(samples);
}

} // namespace modern
