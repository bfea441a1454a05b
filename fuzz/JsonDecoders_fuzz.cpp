#include "core/Backend.h"
#include "core/DecodeError.h"
#include "core/JsonFields.h"
#include "core/LibraryFacets.h"
#include "core/LibraryItem.h"
#include "core/LibraryPage.h"
#include "core/PlaylistImport.h"
#include "core/PlaylistInfo.h"
#include "core/Track.h"
#include "core/TrackDetails.h"

#include <string>

// Bytes: which of the application's readers of the engine's JSON texts, then the text. A text of the
// wrong shape must end as a DecodeError: any other exception or a crash is a fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        const jsonfields::Json value = jsonfields::parse(text.c_str());
        switch (data[0] % 9) {
        case 0:
            LibraryPage::fromJson(value);
            break;
        case 1:
            LibraryFacets::fromJson(value);
            break;
        case 2:
            LibraryItem::fromJson(value);
            break;
        case 3:
            PlaylistInfo::fromJson(value);
            break;
        case 4:
            PlaylistImport::fromJson(value);
            break;
        case 5:
            TrackDetails::fromJson(value);
            break;
        case 6:
            Backend::fromJson(value);
            break;
        case 7:
            Track::fromJson(value).place();
            break;
        default:
            Track::fromEntryJson(value).fileName();
            break;
        }
    } catch (const DecodeError&) {
    }
    return 0;
}
