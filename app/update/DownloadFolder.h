#pragma once

#include "UniqueFd.h"

#include <QByteArrayView>
#include <QString>

// The updater's download folder, private to this user: a real folder (not a link) owned by the
// user and closed to everyone else. The installer is made and removed through the folder's own
// descriptor without following links, so nothing the updater writes or deletes lands elsewhere.
// Failures throw UpdateException cannotSave with the system's message and the path.
class DownloadFolder {
public:
    // One installer being written; closed (not removed) with the object.
    class File {
    public:
        void write(QByteArrayView bytes);
        // Owner read, write and execute; nobody else.
        void makeExecutable();
        // Reports what the system reports only at closing (a full disk, say).
        void close();

    private:
        friend class DownloadFolder;
        File(UniqueFd fd, QString path) : fd_(std::move(fd)), path_(std::move(path)) {}

        UniqueFd fd_;
        QString path_;
    };

    // Opens the folder; with create, makes it first (0700, missing parents included).
    DownloadFolder(const QString& path, bool create);

    const QString& path() const { return path_; }
    QString filePath(const QString& name) const;
    // Creates the file for writing, or empties it when it exists; a link there is refused.
    File create(const QString& name) const;
    // Removes the file or link of that name when there is one; a failure leaves it.
    void remove(const QString& name) const noexcept;
    // Removes every entry whose name does not end with suffix, folders with everything below them.
    // The first failure ends it silently; what remains goes at the next run.
    void removeAllExcept(const QString& suffix) const noexcept;

private:
    QString path_;
    UniqueFd fd_;
};
