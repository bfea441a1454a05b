#pragma once

#include <QByteArrayView>
#include <QString>

#include <sodium.h>

// A SHA-256 fed piece by piece, so a download never has to be held in memory.
class Sha256Digest {
public:
    Sha256Digest();

    void add(QByteArrayView bytes);
    // Closes the digest: 64 lower-case hexadecimal digits. Nothing may be added afterwards.
    QString finish();

private:
    crypto_hash_sha256_state state_;
};
