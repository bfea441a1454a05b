#include "OutputWindow.h"

#include "PixelSlider.h"
#include "TextStyles.h"
#include "VuMeter.h"

#include "player/PlayerController.h"
#include "skins/TextView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace retro {

OutputWindow::OutputWindow(PlayerController& controller, QWidget* parent)
    : Window(new QWidget, false, parent), controller_(controller), left_(new VuMeter(QStringLiteral("L"))),
      right_(new VuMeter(QStringLiteral("R"))), volumeLabel_(new TextView(silk(11))),
      slider_(new PixelSlider([&controller](double value) { controller.setVolume(value); })) {
    auto* column = new QVBoxLayout(child());
    column->setContentsMargins(14, 14, 14, 10);
    column->setSpacing(10);
    auto* meters = new QHBoxLayout;
    meters->setSpacing(18);
    meters->addStretch(1);
    meters->addWidget(left_);
    meters->addWidget(right_);
    meters->addStretch(1);
    column->addLayout(meters);
    column->addWidget(volumeLabel_);
    column->addWidget(slider_);
}

double OutputWindow::level(const std::vector<float>& scope, int channel) {
    const std::size_t frames = scope.size() / 2;
    if (frames == 0) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const float sample = scope[2 * i + static_cast<std::size_t>(channel)];
        if (std::isfinite(sample)) {
            sum += static_cast<double>(sample) * sample;
        }
    }
    const double rms = std::sqrt(sum / static_cast<double>(frames));
    return std::isfinite(rms) ? std::clamp(3 * rms, 0.0, 1.0) : 1.0;
}

void OutputWindow::sync(const AppLocalizations& texts) {
    setTitle(texts.output());
    const std::vector<float>& scope = *controller_.scope();
    left_->setLevel(level(scope, 0));
    right_->setLevel(level(scope, 1));
    volumeLabel_->setText(texts.volume().toUpper());
    slider_->setValue(controller_.volume());
    slider_->setLabel(texts.volume());
}

} // namespace retro
