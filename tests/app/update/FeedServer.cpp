/*
 * Gives each connection one canned reply and records the path it asked for. Tests build a
 * Response, register it with serve() and send the client to url(). Incoming bytes gather in a
 * property of the socket until the header is complete; answer() then looks up the path and writes
 * the reply.
 */
#include "FeedServer.h"

#include <QTcpSocket>

#include <stdexcept>

FeedServer::Response FeedServer::ok(QByteArray body, QByteArray contentType) {
    Response response;
    response.body = std::move(body);
    response.contentType = std::move(contentType);
    return response;
}

FeedServer::Response FeedServer::status(int code, QByteArray body) {
    Response response = ok(std::move(body), "text/html");
    response.status = code;
    return response;
}

FeedServer::Response FeedServer::redirect(QByteArray location) {
    Response response = status(302);
    response.location = std::move(location);
    return response;
}

FeedServer::Response FeedServer::stalled(QByteArray body, qsizetype after) {
    Response response = ok(std::move(body));
    response.stallAfter = after;
    return response;
}

FeedServer::Response FeedServer::silence() {
    Response response;
    response.silent = true;
    return response;
}

FeedServer::FeedServer() {
    // Without a port argument the system picks a free one, which url() reads back.
    if (!server_.listen(QHostAddress::LocalHost)) {
        throw std::runtime_error("the feed server cannot listen on the loopback interface");
    }
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        // One signal can stand for several waiting connections, so the queue is drained.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // TCP may split a request anywhere, so the pieces are joined before looking for
                // the blank line.
                const QByteArray received = socket->property("received").toByteArray() + socket->readAll();
                socket->setProperty("received", received);
                const qsizetype end = received.indexOf("\r\n\r\n");
                // Later bytes on the same socket must not cause a second reply.
                if (end >= 0 && !socket->property("answered").toBool()) {
                    socket->setProperty("answered", true);
                    answer(socket, received.left(end));
                }
            });
        }
    });
}

QUrl FeedServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void FeedServer::serve(const QString& path, Response response) {
    responses_.insert(path, std::move(response));
}

void FeedServer::answer(QTcpSocket* socket, const QByteArray& head) {
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // "GET /a%20b HTTP/1.1" gives "/a b", so serve() needs the decoded path.
    const QString path = requestLine.size() > 1 ? QUrl::fromPercentEncoding(requestLine[1]) : QString();
    requests_.append(path);
    const Response response = responses_.value(path, status(404, "<html>not here</html>"));
    if (response.silent) {
        return;
    }
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    reply += "Content-Type: " + response.contentType + "\r\n";
    // Announces the full length even when less is sent: with 1000 bytes and stallAfter at 100, the
    // client keeps waiting for 900.
    reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (!response.location.isEmpty()) {
        reply += "Location: " + response.location + "\r\n";
    }
    reply += "Connection: close\r\n\r\n";
    socket->write(reply + response.body.left(response.stallAfter.value_or(response.body.size())));
    if (!response.stallAfter) {
        socket->disconnectFromHost();
    }
}
