#include "VividtoneStage.h"

#include <algorithm>

const std::array<VividtoneStage, 6> vividtoneStages = {{
    {VividtoneEffect::compressor, 0.0, 1.0},
    {VividtoneEffect::space, 0.0, 0.12},
    {VividtoneEffect::saturation, 0.0, 1.0},
    {VividtoneEffect::brilliance, 0.0, 0.7},
    {VividtoneEffect::reverb, 0.1, 1.0},
    {VividtoneEffect::clipper, 0.7, 1.0},
}};

namespace {

using Text = QString (AppLocalizations::*)() const;

struct StageTexts {
    Text name;
    Text short_;
};

// In effect order.
constexpr StageTexts stageTexts[] = {
    {&AppLocalizations::vividtoneCompressor, &AppLocalizations::vividtoneCompressorShort},
    {&AppLocalizations::vividtoneSpace, &AppLocalizations::vividtoneSpaceShort},
    {&AppLocalizations::vividtoneSaturation, &AppLocalizations::vividtoneSaturationShort},
    {&AppLocalizations::vividtoneBrilliance, &AppLocalizations::vividtoneBrillianceShort},
    {&AppLocalizations::vividtoneReverb, &AppLocalizations::vividtoneReverbShort},
    {&AppLocalizations::vividtoneClipper, &AppLocalizations::vividtoneClipperShort},
};

} // namespace

QString VividtoneStage::name(const AppLocalizations& texts) const {
    return (texts.*stageTexts[static_cast<int>(effect)].name)();
}

QString VividtoneStage::short_(const AppLocalizations& texts) const {
    return (texts.*stageTexts[static_cast<int>(effect)].short_)();
}

double VividtoneStage::level(double amount) const {
    if (!(amount > start)) {
        return 0.0;
    }
    return std::clamp((amount - start) / (full - start), 0.0, 1.0);
}

QString vividtoneCharacter(const AppLocalizations& texts, double amount) {
    if (amount <= 0) {
        return texts.vividtoneOff();
    }
    if (amount < 0.25) {
        return texts.vividtoneLight();
    }
    if (amount < 0.5) {
        return texts.vividtoneWarm();
    }
    if (amount < 0.75) {
        return texts.vividtoneGritty();
    }
    return texts.vividtoneVollux();
}
