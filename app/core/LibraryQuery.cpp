#include "LibraryQuery.h"

// An empty list or text that is set does replace the old value, which is how a filter is cleared.
LibraryQuery LibraryQuery::copyWith(const Changes& changes) const {
    return {changes.text.value_or(text), changes.platforms.value_or(platforms), changes.formats.value_or(formats),
            changes.folder.value_or(folder), changes.subfolders.value_or(subfolders)};
}

bool LibraryQuery::filtered() const {
    return !text.trimmed().isEmpty() || !platforms.isEmpty() || !formats.isEmpty();
}
