#include "skins/modern/DetailsPanel.h"

#include "l10n/AppLocalizations.h"
#include "player/PlayerController.h"
#include "skins/Sync.h"
#include "skins/modern/TextStyles.h"

#include <QGridLayout>

#include <cmath>

namespace modern {

namespace {

constexpr int fileRow = 3;

} // namespace

DetailsPanel::DetailsPanel(PlayerController& controller, QWidget* parent)
    : Panel(22, parent), controller_(controller), title_(new TextView(sora(18, 600))),
      empty_(new TextView(sora(13, 400, Palette::mutedText), 0)), rows_(new QWidget) {
    column()->addWidget(title_);
    column()->addSpacing(12);
    column()->addWidget(empty_);
    auto* grid = new QGridLayout(rows_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, 92);
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < 7; ++i) {
        labels_[i] = new TextView(sora(13, 400, Palette::mutedText));
        labels_[i]->setFixedWidth(92);
        values_[i] = new TextView(i == fileRow ? mono(12, 400, Palette::text) : sora(13));
        grid->addWidget(labels_[i], i, 0);
        grid->addWidget(values_[i], i, 1);
    }
    column()->addWidget(rows_);
}

QStringList DetailsPanel::values() const {
    QStringList shown;
    if (!rows_->isHidden()) {
        for (const TextView* value : values_) {
            shown.append(value->text());
        }
    }
    return shown;
}

void DetailsPanel::sync(const AppLocalizations& texts) {
    const auto& details = controller_.details();
    if (!syncField(shown_, std::pair{texts.localeName(), details})) {
        return;
    }
    title_->setText(texts.details());
    syncVisible(rows_, details.has_value());
    syncVisible(empty_, !details.has_value());
    if (!details) {
        empty_->setText(texts.noTrackOpen());
        return;
    }
    const QString dash = QStringLiteral("\u2014");
    const QString format = details->formatLabel();
    // A duration of no length is as good as none.
    const bool timed = details->duration && std::isfinite(*details->duration) && *details->duration > 0.0;
    const std::array<std::pair<QString, QString>, 7> rows = {{
        {texts.detailsFormat(), format.isEmpty() ? dash : format},
        {texts.detailsReplayer(), details->player.isEmpty() ? dash : details->player},
        {texts.detailsBackend(), details->backend},
        {texts.detailsFile(), details->file},
        {texts.detailsPacker(),
         details->packers.isEmpty() ? texts.detailsNoPacker() : details->packers.join(QStringLiteral(" \u203a "))},
        {texts.detailsSubsongs(), QString::number(details->subsongCount)},
        {texts.detailsDuration(), timed ? formatTime(details->duration) : texts.detailsUnknownDuration()},
    }};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        labels_[i]->setText(rows[i].first);
        values_[i]->setText(rows[i].second);
    }
}

} // namespace modern
