#include "UpdateRequest.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

UpdateException mapped(const QNetworkReply& reply) {
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return UpdateException(UpdateProblem::timeout);
    case QNetworkReply::SslHandshakeFailedError:
        return UpdateException(UpdateProblem::handshake);
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return UpdateException(UpdateProblem::offline);
    default:
        // Redirect problems, protocol failures and the rest of the HTTP layer.
        return UpdateException(UpdateProblem::network, reply.errorString());
    }
}

// The client follows these by itself; the head that counts is the one after them.
bool isFollowedRedirect(const QNetworkReply& reply, int status) {
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
    return redirect && reply.hasRawHeader("Location");
}

} // namespace

void UpdateRequest::start(QObject* context, const QUrl& address, const Limits& limits, BodyLimit bodyLimit,
                          std::shared_ptr<Body> body, Done done, Failed failed) {
    // Owned by context, and deleted by itself once the caller has the outcome.
    auto* request = new UpdateRequest(context, limits, bodyLimit, std::move(body), std::move(done), std::move(failed));
    request->send(address);
}

void UpdateRequest::failLater(QObject* context, const UpdateException& failure, Failed failed) {
    QMetaObject::invokeMethod(
        context, [failure, failed = std::move(failed)] { failed(failure); }, Qt::QueuedConnection);
}

UpdateRequest::UpdateRequest(QObject* context, const Limits& limits, BodyLimit bodyLimit, std::shared_ptr<Body> body,
                             Done done, Failed failed)
    : QObject(context), limits_(limits), bodyLimit_(bodyLimit), body_(std::move(body)), done_(std::move(done)),
      failed_(std::move(failed)) {
    for (QTimer* timer : {&connectTimer_, &headTimer_, &bodyTimer_}) {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this] { fail(UpdateException(UpdateProblem::timeout)); });
    }
}

UpdateRequest::~UpdateRequest() {
    if (!ended_) {
        ended_ = true;
        close();
        body_->abandon();
    }
}

void UpdateRequest::send(const QUrl& address) {
    reply_ = client_.get(QNetworkRequest(address));
    connect(reply_, &QNetworkReply::requestSent, this, [this] { connectTimer_.stop(); });
    connect(reply_, &QNetworkReply::metaDataChanged, this, &UpdateRequest::readHead);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateRequest::readBody);
    connect(reply_, &QNetworkReply::finished, this, &UpdateRequest::finish);
    connectTimer_.start(limits_.connect);
    headTimer_.start(limits_.head);
}

void UpdateRequest::readHead() {
    if (headRead_ || ended_) {
        return;
    }
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isFollowedRedirect(*reply_, status.toInt())) {
        return;
    }
    headRead_ = true;
    connectTimer_.stop();
    headTimer_.stop();
    if (status.toInt() != 200) {
        fail(UpdateException(UpdateProblem::httpStatus, QString::number(status.toInt())));
        return;
    }
    bodyTimer_.start(limits_.body);
    guard([this] { body_->begin(); });
}

void UpdateRequest::readBody() {
    readHead();
    if (!headRead_ || ended_) {
        return;
    }
    const QByteArray bytes = reply_->readAll();
    if (bytes.isEmpty()) {
        return;
    }
    if (bodyLimit_ == BodyLimit::betweenChunks) {
        bodyTimer_.start(limits_.body);
    }
    guard([this, &bytes] { body_->chunk(bytes); });
}

void UpdateRequest::finish() {
    readHead();
    if (ended_) {
        return;
    }
    if (reply_->error() != QNetworkReply::NoError) {
        fail(mapped(*reply_));
        return;
    }
    if (!headRead_) {
        fail(UpdateException(UpdateProblem::network, reply_->errorString()));
        return;
    }
    readBody();
    guard([this] {
        if (!ended_) {
            body_->end();
        }
    });
    if (ended_) {
        return;
    }
    ended_ = true;
    close();
    deliver(std::move(done_));
}

void UpdateRequest::guard(const std::function<void()>& step) {
    try {
        step();
    } catch (const UpdateException& failure) {
        fail(failure);
    }
}

void UpdateRequest::fail(const UpdateException& failure) {
    if (ended_) {
        return;
    }
    ended_ = true;
    close();
    body_->abandon();
    deliver([failed = std::move(failed_), failure] { failed(failure); });
}

// The reply is not aborted here, inside its own signals; it goes with the client when this request
// is deleted, right after the outcome.
void UpdateRequest::close() {
    connectTimer_.stop();
    headTimer_.stop();
    bodyTimer_.stop();
    if (reply_ != nullptr) {
        reply_->disconnect(this);
    }
}

void UpdateRequest::deliver(std::function<void()> outcome) {
    // Later, outside the reply's signals: the outcome may well destroy context, and this with it.
    QMetaObject::invokeMethod(
        this,
        [this, outcome = std::move(outcome)] {
            deleteLater();
            outcome();
        },
        Qt::QueuedConnection);
}
