#include "ScanProgress.h"

#include "PainterView.h"
#include "ProgressStripPainter.h"
#include "TextStyles.h"

#include "l10n/L10n.h"
#include "skins/TextView.h"

#include <QHBoxLayout>

#include <algorithm>

namespace retro {

namespace {

// The sliding block moves by the files found: a full pass every 384.
constexpr double filesPerSecond = 40.0;

} // namespace

ScanProgress::ScanProgress(QWidget* parent)
    : RuledRow(palette::paper, parent),
      strip_(new PainterView(std::make_unique<ProgressStripPainter>(std::nullopt, 0.0))),
      text_(new TextView(silk(11))) {
    strip_->setFixedSize(160, 18);
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row()->addWidget(strip_, 0, Qt::AlignVCenter);
    row()->addSpacing(12);
    row()->addWidget(text_, 1, Qt::AlignVCenter);
}

void ScanProgress::sync(const AppLocalizations& texts, const ScanStatus& scan) {
    std::optional<double> fraction;
    if (!scan.counting && scan.total != 0) {
        fraction = std::clamp(static_cast<double>(scan.checked) / scan.total, 0.0, 1.0);
    }
    strip_->setPainter(std::make_unique<ProgressStripPainter>(fraction, scan.total / filesPerSecond));
    QString text;
    if (!scan.running) {
        text = texts.scanStopping();
    } else if (scan.counting) {
        text = texts.scanCounting(scan.total);
    } else {
        text = texts.scanProgressShort(scan.checked, scan.changed, scan.total, scan.tracks);
    }
    text_->setText(text.toUpper());
}

const QString& ScanProgress::text() const {
    return text_->text();
}

} // namespace retro
