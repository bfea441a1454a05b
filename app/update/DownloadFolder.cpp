#include "DownloadFolder.h"

#include "UpdateException.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

UpdateException failure(int error, const QString& path) {
    return UpdateException(UpdateProblem::cannotSave, QString::fromStdString(std::generic_category().message(error)) +
                                                          QStringLiteral(": ") + path);
}

std::filesystem::path native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

void DownloadFolder::File::write(QByteArrayView bytes) {
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_.get(), data, static_cast<std::size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw failure(errno, path_);
        }
        data += written;
        left -= written;
    }
}

void DownloadFolder::File::makeExecutable() {
    if (::fchmod(fd_.get(), 0700) != 0) {
        throw failure(errno, path_);
    }
}

void DownloadFolder::File::close() {
    // Linux releases the descriptor even when close reports an error: never retry it.
    if (::close(fd_.release()) != 0 && errno != EINTR) {
        throw failure(errno, path_);
    }
}

DownloadFolder::DownloadFolder(const QString& path, bool create) : path_(path) {
    const std::filesystem::path folder = native(path);
    if (create) {
        std::error_code error;
        std::filesystem::create_directories(folder.parent_path(), error);
        if (error) {
            throw failure(error.value(), QFile::decodeName(folder.parent_path().c_str()));
        }
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            throw failure(errno, path);
        }
    }
    fd_ = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd_) {
        throw failure(errno, path);
    }
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) {
        throw failure(errno, path);
    }
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        throw UpdateException(UpdateProblem::cannotSave, QStringLiteral("la cartella non è privata: ") + path);
    }
}

QString DownloadFolder::filePath(const QString& name) const {
    return path_ + QLatin1Char('/') + name;
}

DownloadFolder::File DownloadFolder::create(const QString& name) const {
    const QString path = filePath(name);
    UniqueFd fd(::openat(fd_.get(), QFile::encodeName(name).constData(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    // An earlier file of that name may have been executable: not this one, until it is checked.
    if (!fd || ::fchmod(fd.get(), 0600) != 0) {
        throw failure(errno, path);
    }
    return File(std::move(fd), path);
}

void DownloadFolder::remove(const QString& name) const noexcept {
    ::unlinkat(fd_.get(), QFile::encodeName(name).constData(), 0);
}

void DownloadFolder::removeAllExcept(const QString& suffix) const noexcept {
    std::error_code error;
    std::vector<std::filesystem::path> doomed;
    for (std::filesystem::directory_iterator entry(native(path_), error), end; !error && entry != end;
         entry.increment(error)) {
        if (!QFile::decodeName(entry->path().filename().c_str()).endsWith(suffix)) {
            doomed.push_back(entry->path());
        }
    }
    for (const std::filesystem::path& path : doomed) {
        if (error) {
            return;
        }
        // Links are removed themselves, never what they point to.
        std::filesystem::remove_all(path, error);
    }
}
