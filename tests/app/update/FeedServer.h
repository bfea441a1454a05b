#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

#include <optional>

// A small HTTP/1.1 server on the loopback interface for the updater's tests, running on the test's
// own event loop. Paths it was not told about answer 404.
class FeedServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        // Sent as a Location header.
        QByteArray location;
        // How much of the body goes out before the server falls silent, the connection left open.
        std::optional<qsizetype> stallAfter;
        // Read the request, then never answer.
        bool silent = false;
    };

    static Response ok(QByteArray body, QByteArray contentType = "application/json");
    static Response status(int code, QByteArray body = {});
    static Response redirect(QByteArray location);
    static Response stalled(QByteArray body, qsizetype after);
    static Response silence();

    FeedServer();

    // An address on this server: http://127.0.0.1:<port> and the path.
    QUrl url(const QString& path) const;
    void serve(const QString& path, Response response);
    // The decoded paths asked for, in order.
    const QStringList& requests() const { return requests_; }

private:
    void answer(QTcpSocket* socket, const QByteArray& head);

    QTcpServer server_;
    QHash<QString, Response> responses_;
    QStringList requests_;
};
