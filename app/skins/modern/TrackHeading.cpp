#include "skins/modern/TrackHeading.h"

#include "l10n/AppLocalizations.h"
#include "skins/SkinText.h"
#include "skins/Sync.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/TrackTexts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace modern {

namespace {

const QString separator = QStringLiteral(" \u00b7 ");

} // namespace

TrackHeading::TrackHeading(QWidget* parent)
    : QWidget(parent), tile_(new InitialsTile(128, 34, true)), upper_(new TextView(sora(12, 600, Palette::mutedText))),
      title_(new TextView(sora(44, 700))), sub_(new TextView(sora(16, 400, Palette::softText))),
      chipRow_(new WrapLayout(8, 8, false)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The tile's own room for its shadow makes up most of the gap.
    row->setSpacing(8);
    row->addWidget(tile_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->setContentsMargins(0, 16, 0, 0);
    column->addWidget(upper_);
    column->addWidget(title_);
    column->addWidget(sub_);
    column->addSpacing(8);
    column->addLayout(chipRow_);
    column->addStretch(1);
    row->addLayout(column, 1);
}

QString TrackHeading::initials(const QString& text) {
    QString cleaned = text;
    for (QChar& c : cleaned) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == ' ';
        if (!kept) {
            c = QLatin1Char(' ');
        }
    }
    // Only spaces are left between the words; a regular expression here would run at every poll.
    const QStringList words = cleaned.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return {};
    }
    if (words.size() >= 2) {
        return (words[0].left(1) + words[1].left(1)).toUpper();
    }
    return words[0].left(2).toUpper();
}

QStringList TrackHeading::chipTexts() const {
    QStringList texts;
    for (const Chip* chip : chips_) {
        if (!chip->isHidden()) {
            texts.append(chip->text());
        }
    }
    return texts;
}

void TrackHeading::sync(const AppLocalizations& texts, const Track& entry, const std::optional<TrackDetails>& details) {
    if (!syncField(shown_, std::tuple{texts.localeName(), entry, details})) {
        return;
    }
    const TrackTexts track = TrackTexts::of(entry, details);
    tile_->setInitials(track.initials());

    QString upper = texts.nowPlayingHeading();
    if (const QString location = trackLocation(texts, entry); !location.isEmpty()) {
        upper += separator + location;
    }
    upper_->setText(upper);
    title_->setText(track.title);

    QStringList sub = track.subLine();
    if (details && !details->author.isEmpty()) {
        sub.append(details->author);
    }
    sub_->setText(sub.join(separator));
    syncVisible(sub_, !sub.isEmpty());

    QStringList chips;
    if (details) {
        chips.append(details->backend.toUpper());
        if (!details->player.isEmpty()) {
            chips.append(texts.replayerChip(details->player));
        }
        if (details->subsongCount >= 2) {
            chips.append(texts.subsongs(details->subsongCount));
        }
        if (!details->packers.isEmpty()) {
            chips.append(details->packers.join(QStringLiteral(" \u203a ")));
        }
    }
    chips.append(QStringLiteral("48 kHz"));
    while (chips_.size() < static_cast<std::size_t>(chips.size())) {
        auto* chip = new Chip(this);
        chipRow_->addWidget(chip);
        chips_.push_back(chip);
    }
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const bool shown = i < static_cast<std::size_t>(chips.size());
        if (shown) {
            chips_[i]->setText(chips[static_cast<qsizetype>(i)]);
        }
        syncVisible(chips_[i], shown);
    }
}

} // namespace modern
