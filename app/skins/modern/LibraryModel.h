#pragma once

#include "skins/KeyedListModel.h"
#include "skins/modern/LibraryRow.h"

namespace modern {

// The rows of the library page, applied by difference and keyed "d:" + folder, "t:" + ref,
// "s:" + ref + "#" + subsong and "more".
class LibraryModel : public KeyedListModel<LibraryRow> {
protected:
    QString accessibleText(const LibraryRow& row) const override { return row.title; }
};

} // namespace modern
