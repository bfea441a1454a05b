#include "Sha256Digest.h"

#include <array>

Sha256Digest::Sha256Digest() {
    crypto_hash_sha256_init(&state_);
}

void Sha256Digest::add(QByteArrayView bytes) {
    crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<unsigned long long>(bytes.size()));
}

QString Sha256Digest::finish() {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&state_, digest.data());
    std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return QString::fromLatin1(hex.data());
}
