#include "InfoWindow.h"

#include "InfoRow.h"

#include "player/PlayerController.h"

#include <QVBoxLayout>

namespace retro {

InfoWindow::InfoWindow(PlayerController& controller, QWidget* parent)
    : Window(new QWidget, false, parent), controller_(controller), column_(new QVBoxLayout(child())) {
    column_->setContentsMargins(14, 12, 14, 14);
    column_->setSpacing(8);
}

void InfoWindow::sync(const AppLocalizations& texts) {
    setTitle(texts.info());
    std::vector<std::pair<QString, QString>> rows;
    if (const std::optional<TrackDetails>& details = controller_.details()) {
        const QString format = details->formatLabel();
        rows = {
            {texts.detailsFormat(), format.isEmpty() ? QStringLiteral("—") : format},
            {texts.detailsBackend(), details->backend},
            {texts.detailsFile(), details->file},
            {texts.detailsPacker(),
             details->packers.isEmpty() ? texts.detailsNoPacker() : details->packers.join(QStringLiteral(" › "))},
            {texts.detailsSubsongs(), QString::number(details->subsongCount)},
        };
    } else {
        rows = {{texts.detailsState(), texts.noTrack()}};
    }
    while (rows_.size() > rows.size()) {
        delete rows_.back();
        rows_.pop_back();
    }
    while (rows_.size() < rows.size()) {
        rows_.push_back(new InfoRow);
        column_->addWidget(rows_.back());
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows_[i]->set(rows[i].first.toUpper(), rows[i].second);
    }
}

} // namespace retro
