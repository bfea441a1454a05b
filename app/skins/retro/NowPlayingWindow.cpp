#include "NowPlayingWindow.h"

#include "Box.h"
#include "ButtonRows.h"
#include "ChannelStrip.h"
#include "Divider.h"
#include "Icons.h"
#include "Menu.h"
#include "PlaylistMenuItems.h"
#include "ProgressStrip.h"
#include "RetroButton.h"
#include "TextStyles.h"

#include "player/PlayerController.h"
#include "skins/Sync.h"
#include "skins/TextView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace retro {

namespace {

constexpr int padding = 14;
const QString separator = QStringLiteral(" · ");

// A row of buttons in a box, the buttons apart by dividers.
QHBoxLayout* buttonRow(Box* box) {
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->setSizeConstraint(QLayout::SetFixedSize);
    return row;
}

} // namespace

NowPlayingWindow::NowPlayingWindow(PlayerController& controller, QWidget* parent)
    : Window(new QWidget, false, parent), controller_(controller), heading_(new TextView(silk(12, palette::teal))),
      title_(new TextView(pixel(38, palette::paper, std::nullopt, 700))),
      subLine_(new TextView(silk(12, palette::paper))), position_(new TextView(vt(60, palette::paper, 0.8))),
      duration_(new TextView(vt(26, palette::grey))),
      strip_(new ProgressStrip([&controller](double seconds) { controller.seekTo(seconds); })),
      rows_(new ButtonRows(buildTransport(), buildSubsongs(), 14)), channels_(new ChannelStrip(controller)) {
    auto* column = new QVBoxLayout(child());
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(padding);

    auto* panel = new QWidget;
    panel->setAutoFillBackground(true);
    QPalette inked = panel->palette();
    inked.setColor(QPalette::Window, QColor::fromRgba(palette::ink));
    panel->setPalette(inked);
    auto* panelRow = new QHBoxLayout(panel);
    panelRow->setContentsMargins(16, 14, 16, 14);
    panelRow->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(heading_);
    texts->addWidget(title_);
    texts->addWidget(subLine_);
    panelRow->addLayout(texts, 1);
    auto* time = new QHBoxLayout;
    time->setSpacing(8);
    time->addWidget(position_, 0, Qt::AlignBottom);
    time->addWidget(duration_, 0, Qt::AlignBottom);
    panelRow->addLayout(time);
    panelRow->setAlignment(time, Qt::AlignBottom);

    column->addWidget(panel);
    column->addWidget(strip_);
    column->addWidget(rows_);
    column->addWidget(channels_);
}

QWidget* NowPlayingWindow::buildTransport() {
    auto* box = new Box(3);
    QHBoxLayout* row = buttonRow(box);
    PlayerController& c = controller_;
    previous_ = new RetroButton(56, RetroButton::icon(icons::previousTrack, 24), [&c] { c.previous(); });
    back_ = new RetroButton(56, RetroButton::text(QStringLiteral("-10"), vt(24)), [&c] { c.seekBy(-10); });
    play_ = new RetroButton(56, RetroButton::icon(icons::play, 24), [&c] { c.togglePause(); });
    forward_ = new RetroButton(56, RetroButton::text(QStringLiteral("+10"), vt(24)), [&c] { c.seekBy(10); });
    next_ = new RetroButton(56, RetroButton::icon(icons::nextTrack, 24), [&c] { c.next(); });
    bool first = true;
    for (RetroButton* button : {previous_, back_, play_, forward_, next_}) {
        if (!first) {
            row->addWidget(new Divider);
        }
        first = false;
        row->addWidget(button);
    }
    return box;
}

QWidget* NowPlayingWindow::buildSubsongs() {
    auto* box = new Box(0);
    QHBoxLayout* row = buttonRow(box);
    PlayerController& c = controller_;
    subsongHint_ = new TextView(silk(12));
    subsongCount_ = new TextView(vt(26));
    up_ = new RetroButton(44, RetroButton::icon(icons::nextSubsong, 16),
                          [&c] { c.selectSubsong(c.status().subsong + 1); });
    down_ = new RetroButton(44, RetroButton::icon(icons::previousSubsong, 16),
                            [&c] { c.selectSubsong(c.status().subsong - 1); });
    addDivider_ = new Divider;
    add_ = new RetroButton(44, RetroButton::icon(icons::addToPlaylist, 16), [this] { toggleAddMenu(); });
    // The texts keep clear of the box's border and the dividers.
    row->addSpacing(12);
    row->addWidget(subsongHint_, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    row->addWidget(new Divider);
    row->addSpacing(12);
    row->addWidget(subsongCount_, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    row->addWidget(new Divider);
    row->addWidget(up_);
    row->addWidget(new Divider);
    row->addWidget(down_);
    row->addWidget(addDivider_);
    row->addWidget(add_);
    return box;
}

void NowPlayingWindow::toggleAddMenu() {
    PlayerController& c = controller_;
    toggleMenu(menu_, add_, [this, &c](QMenu& menu) {
        playlistMenuItems(menu, this, c, [&c]() -> std::vector<Track> {
            if (std::optional<Track> entry = c.playingEntry()) {
                return {*entry};
            }
            return {};
        });
    });
}

// The poll changes none of what the heading, title and sub-line show: they are built again only for
// other texts, another place in the queue or another track.
void NowPlayingWindow::syncHeading(const AppLocalizations& texts) {
    const std::vector<Track>& queue = controller_.queue();
    const std::optional<int> current = controller_.currentIndex();
    const std::optional<TrackDetails>& details = controller_.details();
    const std::optional<Track> entry =
        current ? std::optional(queue[static_cast<std::size_t>(*current)]) : std::nullopt;
    if (!syncField(shownTrack_, std::tuple{texts.localeName(), current, queue.size(), entry, details})) {
        return;
    }
    if (!entry) {
        heading_->setText(texts.ready().toUpper());
        title_->setText(QStringLiteral("QUAVERLARK"));
        subLine_->setText(texts.noTrack().toUpper());
        return;
    }
    heading_->setText(texts.nowPlayingHeading() + separator + QString::number(*current + 1) + QLatin1Char('/') +
                      QString::number(queue.size()));
    const QString title = details && !details->title.isEmpty() ? details->title : entry->fileName();
    title_->setText(title.toUpper());
    QStringList parts{entry->fileName()};
    if (details) {
        if (!details->formatLabel().isEmpty()) {
            parts << details->formatLabel();
        }
        parts << details->backend;
    }
    subLine_->setText(parts.join(separator).toUpper());
}

void NowPlayingWindow::sync(const AppLocalizations& texts) {
    setTitle(texts.nowPlaying());
    const std::optional<int> current = controller_.currentIndex();
    const std::optional<TrackDetails>& details = controller_.details();
    const CoreStatus& status = controller_.status();
    syncHeading(texts);
    if (syncField(shownSeconds_, std::pair{shownSecond(status.position), shownSecond(status.duration)})) {
        position_->setText(formatTime(status.position, true));
        duration_->setText(QStringLiteral("/ ") + formatTime(status.duration, true));
        // The seek strip has no words of its own: it is named by the times it shows.
        syncAccessibleName(strip_, position_->text() + QLatin1Char(' ') + duration_->text());
    }
    strip_->sync(status);

    const bool playing = status.state == PlaybackState::playing;
    previous_->setLabel(texts.previousTrack());
    back_->setLabel(texts.back10Seconds());
    play_->setLabel(playing ? texts.pause() : texts.play());
    forward_->setLabel(texts.forward10Seconds());
    next_->setLabel(texts.nextTrack());
    play_->setActive(playing);
    if (syncField(playing_, playing)) {
        play_->setContent(RetroButton::icon(playing ? icons::pause : icons::play, 24));
    }

    subsongHint_->setText(texts.subsongHint().toUpper());
    subsongCount_->setText(QString::number(status.subsong + 1) + QStringLiteral(" / ") +
                           QString::number(std::max(status.subsongCount, 1)));
    up_->setLabel(texts.nextSubsong());
    down_->setLabel(texts.previousSubsong());
    const bool canAdd = controller_.store() != nullptr && current.has_value();
    syncVisible(addDivider_, canAdd);
    syncVisible(add_, canAdd);
    add_->setLabel(status.subsongCount < 2 ? texts.addToPlaylist() : texts.addSubsongToPlaylist());

    const bool voices = details && !details->channels.isEmpty();
    syncVisible(channels_, voices);
    if (voices) {
        channels_->sync(texts);
    }
}

} // namespace retro
