#pragma once

#include <QString>

// One row of a facet or folder listing. For a platform, id is the platform id and name its display
// name; for a format or a subfolder both are the same text.
struct LibraryFacet {
    QString id;
    QString name;
    int count = 0;
};
