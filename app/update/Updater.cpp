#include "Updater.h"

#include "DownloadFolder.h"
#include "LaunchInstaller.h"
#include "Sha256Digest.h"

#include <QDir>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

// The manifest: UTF-8 JSON of the nine keys, for this platform and signed with the feed's key.
class ManifestBody : public UpdateRequest::Body {
public:
    ManifestBody(QString platform, QString publicKey, std::int64_t build)
        : platform_(std::move(platform)), publicKey_(std::move(publicKey)), build_(build) {}

    void chunk(QByteArrayView bytes) override { text_.append(bytes); }

    void end() override {
        const UpdateManifest manifest = read();
        if (manifest.platform != platform_ || !manifest.isSignedBy(publicKey_)) {
            throw UpdateException(UpdateProblem::badSignature);
        }
        if (manifest.build > build_) {
            newer = manifest;
        }
    }

    std::optional<UpdateManifest> newer;

private:
    UpdateManifest read() const {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(text_);
        if (utf8.hasError()) {
            throw UpdateException(UpdateProblem::badManifest);
        }
        try {
            return UpdateManifest::fromJson(nlohmann::json::parse(text.toStdString()));
        } catch (const nlohmann::json::exception&) {
            throw UpdateException(UpdateProblem::badManifest);
        } catch (const std::invalid_argument&) {
            throw UpdateException(UpdateProblem::badManifest);
        }
    }

    QString platform_;
    QString publicKey_;
    std::int64_t build_;
    QByteArray text_;
};

// The installer: counted, hashed and written chunk by chunk, and made executable only once its size
// and digest match the manifest.
class InstallerBody : public UpdateRequest::Body {
public:
    InstallerBody(DownloadFolder folder, UpdateManifest manifest, std::function<void(double)> progress)
        : folder_(std::move(folder)), manifest_(std::move(manifest)), progress_(std::move(progress)) {}

    QString path() const { return folder_.filePath(manifest_.file); }

    void begin() override { file_.emplace(folder_.create(manifest_.file)); }

    void chunk(QByteArrayView bytes) override {
        // Written so that it cannot overflow: count never exceeds the size.
        if (bytes.size() > manifest_.size - count_) {
            throw UpdateException(UpdateProblem::tooBig);
        }
        count_ += bytes.size();
        digest_.add(bytes);
        file_->write(bytes);
        progress_(static_cast<double>(count_) / static_cast<double>(manifest_.size));
    }

    void end() override {
        if (count_ != manifest_.size || digest_.finish() != manifest_.sha256) {
            throw UpdateException(UpdateProblem::mismatch);
        }
        file_->makeExecutable();
        file_->close();
    }

    void abandon() noexcept override {
        file_.reset();
        folder_.remove(manifest_.file);
    }

private:
    DownloadFolder folder_;
    UpdateManifest manifest_;
    std::function<void(double)> progress_;
    std::optional<DownloadFolder::File> file_;
    Sha256Digest digest_;
    std::int64_t count_ = 0;
};

// A name that stays inside the folder on every platform the feed serves.
bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'));
}

} // namespace

Updater::Updater(QUrl baseUri, QString publicKey, QString folder, Launcher launcher, QString platform,
                 UpdateRequest::Limits limits)
    : platform_(std::move(platform)), baseUri_(std::move(baseUri)), publicKey_(std::move(publicKey)),
      folder_(std::move(folder)), launcher_(std::move(launcher)), limits_(limits) {}

std::unique_ptr<Updater> Updater::forThisApp() {
    return fromSettings(QStringLiteral(QZ_UPDATE_BASE_URL), QStringLiteral(QZ_UPDATE_PUBLIC_KEY));
}

std::unique_ptr<Updater> Updater::fromSettings(const QString& baseUri, const QString& publicKey) {
    if (baseUri.isEmpty() || publicKey.isEmpty()) {
        return nullptr;
    }
    return std::make_unique<Updater>(QUrl(baseUri), publicKey, downloadFolder(),
                                     [](const QString& installer) { launchInstaller(installer); });
}

QString Updater::downloadFolder() {
    // A relative value is not a cache folder at all; the convention says to ignore it.
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString base = QDir::isAbsolutePath(cache) ? cache : QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(base + QStringLiteral("/quaverlark-update"));
}

QUrl Updater::manifestUrl() const {
    return baseUri_.resolved(QUrl(platform_ + QStringLiteral(".json")));
}

void Updater::check(QObject* context, std::function<void(std::optional<UpdateManifest>)> done, Failed failed) const {
    auto body = std::make_shared<ManifestBody>(platform_, publicKey_, build());
    UpdateRequest::start(
        context, manifestUrl(), limits_, UpdateRequest::BodyLimit::whole, body,
        [body, done = std::move(done)] { done(body->newer); }, std::move(failed));
}

void Updater::download(QObject* context, const UpdateManifest& manifest, std::function<void(double)> progress,
                       std::function<void(const QString&)> done, Failed failed) const {
    if (!isPlainFileName(manifest.file)) {
        UpdateRequest::failLater(context, UpdateException(UpdateProblem::badFileName), std::move(failed));
        return;
    }
    std::shared_ptr<InstallerBody> body;
    try {
        body = std::make_shared<InstallerBody>(DownloadFolder(folder_, true), manifest, std::move(progress));
    } catch (const UpdateException& failure) {
        UpdateRequest::failLater(context, failure, std::move(failed));
        return;
    }
    // Set as a decoded path, a '?' or '#' in the name stays part of the file's address.
    QUrl file;
    file.setPath(manifest.file, QUrl::DecodedMode);
    UpdateRequest::start(
        context, manifestUrl().resolved(file), limits_, UpdateRequest::BodyLimit::betweenChunks, body,
        [body, done = std::move(done)] { done(body->path()); }, std::move(failed));
}

void Updater::cleanUp() const {
    try {
        DownloadFolder(folder_, false).removeAllExcept(QStringLiteral(".log"));
    } catch (const UpdateException&) {
        // No folder yet, or not one of ours to empty.
    }
}
