#include "UpdateManifest.h"

#include <QStringList>

#include <sodium.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void missing(const char* key) {
    throw std::invalid_argument(std::string("manifesto senza \"") + key + "\"");
}

QString readText(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        missing(key);
    }
    return QString::fromStdString(found->get_ref<const std::string&>());
}

std::int64_t readInteger(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        missing(key);
    }
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            missing(key);
        }
        return static_cast<std::int64_t>(value);
    }
    if (!found->is_number_integer()) {
        missing(key);
    }
    return found->get<std::int64_t>();
}

// Strict RFC 4648 with padding: anything else, trailing garbage included, gives none.
std::optional<QByteArray> decodeBase64(const QString& text) {
    const QByteArray encoded = text.toUtf8();
    QByteArray decoded(encoded.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), static_cast<std::size_t>(decoded.size()),
                          encoded.constData(), static_cast<std::size_t>(encoded.size()), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != encoded.constData() + encoded.size()) {
        return std::nullopt;
    }
    decoded.truncate(static_cast<qsizetype>(length));
    return decoded;
}

} // namespace

UpdateManifest UpdateManifest::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) {
        throw std::invalid_argument("manifesto non è un oggetto");
    }
    UpdateManifest manifest;
    manifest.platform = readText(object, "platform");
    manifest.version = readText(object, "version");
    manifest.build = readInteger(object, "build");
    manifest.date = readText(object, "date");
    manifest.notes = readText(object, "notes");
    manifest.file = readText(object, "file");
    manifest.size = readInteger(object, "size");
    manifest.sha256 = readText(object, "sha256");
    manifest.signature = readText(object, "signature");
    return manifest;
}

nlohmann::ordered_json UpdateManifest::toJson() const {
    return {
        {"platform", platform.toStdString()},
        {"version", version.toStdString()},
        {"build", build},
        {"date", date.toStdString()},
        {"notes", notes.toStdString()},
        {"file", file.toStdString()},
        {"size", size},
        {"sha256", sha256.toStdString()},
        {"signature", signature.toStdString()},
    };
}

QByteArray UpdateManifest::signedBytes() const {
    const QStringList lines{QStringLiteral("quaverlark-update-1"),
                            platform,
                            QString::number(build),
                            version,
                            date,
                            file,
                            QString::number(size),
                            sha256,
                            notes};
    return lines.join(QLatin1Char('\n')).toUtf8();
}

bool UpdateManifest::isSignedBy(const QString& publicKey) const {
    if (sodium_init() < 0) {
        return false;
    }
    const std::optional<QByteArray> key = decodeBase64(publicKey);
    const std::optional<QByteArray> signatureBytes = decodeBase64(signature);
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES || !signatureBytes ||
        signatureBytes->size() != crypto_sign_BYTES) {
        return false;
    }
    const QByteArray message = signedBytes();
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signatureBytes->constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(key->constData())) == 0;
}
