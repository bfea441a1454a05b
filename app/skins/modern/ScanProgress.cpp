#include "skins/modern/ScanProgress.h"

#include "l10n/AppLocalizations.h"
#include "skins/TextView.h"
#include "skins/modern/Palette.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/UpdateProgress.h"

#include <QVBoxLayout>

#include <algorithm>

namespace modern {

ScanProgress::ScanProgress(QWidget* parent)
    : QWidget(parent), bar_(new UpdateProgress), text_(new TextView(sora(12, 400, Palette::mutedText))) {
    bar_->setFixedHeight(4);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(bar_);
    column->addWidget(text_);
}

void ScanProgress::sync(const AppLocalizations& texts, const ScanStatus& scan) {
    std::optional<double> fraction;
    if (!scan.counting && scan.total > 0) {
        fraction = std::clamp(static_cast<double>(scan.checked) / scan.total, 0.0, 1.0);
    }
    bar_->setFraction(fraction);
    if (!scan.running) {
        text_->setText(texts.scanStopping());
    } else if (scan.counting) {
        text_->setText(texts.scanCounting(scan.total));
    } else {
        text_->setText(texts.scanProgress(scan.checked, scan.changed, scan.total, scan.tracks));
    }
}

} // namespace modern
