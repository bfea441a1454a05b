#pragma once

#include "LibraryRow.h"

#include "skins/KeyedListModel.h"

namespace retro {

// The library's rows, applied by difference and keyed "d:" + folder, "t:" + ref,
// "s:" + ref + "#" + subsong and "more".
class LibraryModel : public KeyedListModel<LibraryRow> {
protected:
    QString accessibleText(const LibraryRow& row) const override { return row.title; }
};

} // namespace retro
