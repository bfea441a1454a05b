#pragma once

#include "app/player/MemoryLibrary.h"

#include "core/LibraryItem.h"
#include "player/PlayerController.h"

namespace qz::test {

// A track of the library's music folder: "/music/t<number>.nsf", an NES tune of 61 seconds.
inline LibraryItem libraryItem(int number, int subsongs = 1) {
    LibraryItem item;
    item.ref = QStringLiteral("/music/t%1.nsf").arg(number);
    item.file = item.ref;
    item.name = QStringLiteral("t%1.nsf").arg(number);
    item.format = QStringLiteral("NSF");
    item.platform = QStringLiteral("nes");
    item.platformName = QStringLiteral("NES");
    item.subsongs = subsongs;
    item.duration = 61.0;
    return item;
}

// The music folder "/music" holding the tracks given, read by the browser after its scan ended.
inline void scannedFolder(MemoryLibrary& library, PlayerController& controller, int tracks) {
    for (int i = 0; i < tracks; ++i) {
        library.items.push_back(libraryItem(i));
    }
    library.rootFolder = "/music";
    controller.browser().restore();
    library.scan = ScanStatus();
    controller.refresh();
}

} // namespace qz::test
