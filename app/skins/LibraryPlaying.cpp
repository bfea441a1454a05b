#include "skins/LibraryPlaying.h"

#include "player/PlayerController.h"

LibraryPlaying::LibraryPlaying(const PlayerController& controller) {
    const std::vector<Track>& queue = controller.queue();
    const std::optional<int> current = controller.currentIndex();
    if (!current || *current < 0 || *current >= static_cast<int>(queue.size())) {
        return;
    }
    const Track& entry = queue[static_cast<std::size_t>(*current)];
    ref_ = entry.ref;
    subsong_ = entry.subsong;
    reported_ = controller.status().subsong;
    key_ = entry.ref + QLatin1Char('#') + QString::number(subsong_.value_or(-1)) + QLatin1Char('#') +
           QString::number(reported_);
}

bool LibraryPlaying::track(const QString& ref) const {
    return ref_ == ref;
}

bool LibraryPlaying::subsong(const QString& ref, int index) const {
    return ref_ == ref && (subsong_ == index || (!subsong_ && reported_ == index));
}
