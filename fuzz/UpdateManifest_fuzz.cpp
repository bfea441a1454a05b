#include "update/UpdateManifest.h"

#include <QStringDecoder>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// A release feed's manifest as the updater reads it from the network: strict UTF-8, JSON, then the
// nine keys. A manifest that reads must survive being written and read again, and its signature
// check must answer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArrayView(data, static_cast<qsizetype>(size)));
    if (utf8.hasError()) {
        return 0;
    }
    UpdateManifest manifest;
    try {
        manifest = UpdateManifest::fromJson(nlohmann::json::parse(text.toStdString()));
    } catch (const nlohmann::json::exception&) {
        return 0;
    } catch (const std::invalid_argument&) {
        return 0;
    }
    if (!(UpdateManifest::fromJson(nlohmann::json::parse(manifest.toJson().dump())) == manifest)) {
        std::fprintf(stderr, "the manifest changed when written and read again\n");
        std::abort();
    }
    manifest.isSignedBy(QStringLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="));
    return 0;
}
