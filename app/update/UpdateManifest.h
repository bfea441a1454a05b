#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>

// The feed's description of the newest release for one platform, signed by the maker.
struct UpdateManifest {
    QString platform;
    // Shown to the listener.
    QString version;
    // Newer exactly when greater than the running build.
    std::int64_t build = 0;
    // ISO 8601 when the maker follows the convention; shown unchanged otherwise.
    QString date;
    // Possibly several lines, with optional language sections (see releaseNotes).
    QString notes;
    // The installer's name, resolved against the manifest's own address.
    QString file;
    std::int64_t size = 0;
    // 64 lower-case hexadecimal digits.
    QString sha256;
    // Base64 of the 64-byte Ed25519 signature of signedBytes().
    QString signature;

    // Reads the nine keys in a fixed order, ignoring others. The first key that is missing, null or
    // of another type (a number with a fraction is not an integer) throws std::invalid_argument
    // naming it: manifesto senza "build".
    static UpdateManifest fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const;

    // The nine lines the maker signs, joined with line feeds; the notes come last because they may
    // hold line feeds themselves.
    QByteArray signedBytes() const;
    // False as well when the key or the signature is not strict Base64 or has the wrong length.
    bool isSignedBy(const QString& publicKey) const;

    bool operator==(const UpdateManifest&) const = default;
};
