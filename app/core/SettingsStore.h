#pragma once

#include <QString>

// The application's settings, kept by the media library. UI thread only.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored value; empty when the key is absent (also on a library failure).
    virtual QString setting(const QString& key) = 0;
    // Throws CoreException with the library's message when it cannot store the pair.
    virtual void setSetting(const QString& key, const QString& value) = 0;
};
