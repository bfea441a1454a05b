#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the library browser asks for. The empty query is the default value.
struct LibraryQuery {
    // Search words as typed.
    QString text;
    // Platform ids and format labels to keep, each without repeats in insertion order; empty keeps
    // all.
    QStringList platforms;
    QStringList formats;
    // Relative to the library root, '/'-separated; empty is the root.
    QString folder;
    bool subfolders = true;

    // The fields to replace in copyWith; those left out keep their value.
    struct Changes {
        std::optional<QString> text;
        std::optional<QStringList> platforms;
        std::optional<QStringList> formats;
        std::optional<QString> folder;
        std::optional<bool> subfolders;
    };

    LibraryQuery copyWith(const Changes& changes) const;
    // True when results are filtered, so the browser shows a search instead of the folder listing.
    bool filtered() const;
};
