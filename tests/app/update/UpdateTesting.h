/*
 * Makes the signed update data that the updater tests feed to the code under test. manifestFor
 * fills in a manifest whose size and digest are computed from given installer bytes, and FeedKey
 * then signs that manifest's signedBytes() and stores the result in base64. A test passes
 * publicKey() to its updater, so a manifest signed by a second FeedKey does not verify there.
 */
#pragma once

#include "support/QtApp.h"
#include "update/UpdateManifest.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <sodium.h>

#include <array>
#include <stdexcept>
#include <string>

namespace qz::test {

// The encoded length counts the closing NUL, which sodium_bin2base64 writes itself. Reading
// through c_str() drops it again.
inline QString base64(const unsigned char* bytes, std::size_t size) {
    std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    return QString::fromLatin1(text.c_str());
}

// A signing key made for one test; its private half never leaves the process.
class FeedKey {
public:
    FeedKey() {
        // sodium_init returns 1 if the library was already set up, so a second FeedKey is no
        // error.
        if (sodium_init() < 0 || crypto_sign_keypair(public_.data(), secret_.data()) != 0) {
            throw std::runtime_error("no key pair");
        }
    }

    QString publicKey() const { return base64(public_.data(), public_.size()); }

    QString sign(const QByteArray& bytes) const {
        std::array<unsigned char, crypto_sign_BYTES> signature{};
        crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<unsigned long long>(bytes.size()), secret_.data());
        return base64(signature.data(), signature.size());
    }

    UpdateManifest signedManifest(UpdateManifest manifest) const {
        // The copy is signed last: a signed field changed afterwards would no longer match the
        // signature.
        manifest.signature = sign(manifest.signedBytes());
        return manifest;
    }

private:
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_{};
};

inline QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// An unsigned manifest of build 5 for Linux that describes the installer bytes.
inline UpdateManifest manifestFor(const QByteArray& installer, const QString& file = QStringLiteral("setup.run")) {
    UpdateManifest manifest;
    manifest.platform = QStringLiteral("linux");
    manifest.version = QStringLiteral("0.1.4");
    manifest.build = 5;
    manifest.date = QStringLiteral("2025-03-01");
    manifest.notes = QStringLiteral("Più veloce.\n[en]\nFaster.");
    manifest.file = file;
    manifest.size = installer.size();
    manifest.sha256 = sha256Hex(installer);
    return manifest;
}

} // namespace qz::test
