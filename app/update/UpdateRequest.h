#pragma once

#include "UpdateException.h"

#include <QByteArrayView>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkReply;

// One GET of the update feed, with an HTTP client of its own that is dropped, open connections and
// all, when the request ends. Every failure reaches the caller as an UpdateException: a status
// other than 200, the client's failures mapped to offline, timeout, handshake or network, and
// whatever the body reader throws. Everything runs on the UI thread.
class UpdateRequest : public QObject {
public:
    using Done = std::function<void()>;
    using Failed = std::function<void(const UpdateException&)>;

    struct Limits {
        std::chrono::milliseconds connect{15000};
        // Sending the request and receiving the response head, together.
        std::chrono::milliseconds head{30000};
        // The whole body, or the longest pause between two chunks of it (see BodyLimit).
        std::chrono::milliseconds body{30000};
    };
    enum class BodyLimit { whole, betweenChunks };

    // Reads the body of a 200 answer as it arrives. Any call may throw UpdateException, which
    // fails the request.
    class Body {
    public:
        virtual ~Body() = default;
        // The head of a 200 answer arrived; chunks follow.
        virtual void begin() {}
        virtual void chunk(QByteArrayView bytes) = 0;
        // The whole body arrived.
        virtual void end() = 0;
        // The request failed, or was dropped, before or after begin: undo what was done.
        virtual void abandon() noexcept {}
    };

    // Sends the request. Exactly one of done and failed runs, later, never inside this call. The
    // request belongs to context: destroying context drops it, and then neither runs.
    static void start(QObject* context, const QUrl& address, const Limits& limits, BodyLimit bodyLimit,
                      std::shared_ptr<Body> body, Done done, Failed failed);
    // For failures found before anything is sent: failed runs later, unless context is gone.
    static void failLater(QObject* context, const UpdateException& failure, Failed failed);

    ~UpdateRequest() override;

private:
    UpdateRequest(QObject* context, const Limits& limits, BodyLimit bodyLimit, std::shared_ptr<Body> body, Done done,
                  Failed failed);

    void send(const QUrl& address);
    void readHead();
    void readBody();
    void finish();
    // Runs a step of the body reader, failing the request with what it throws.
    void guard(const std::function<void()>& step);
    void fail(const UpdateException& failure);
    void close();
    void deliver(std::function<void()> outcome);

    Limits limits_;
    BodyLimit bodyLimit_;
    std::shared_ptr<Body> body_;
    Done done_;
    Failed failed_;
    QNetworkAccessManager client_;
    QNetworkReply* reply_ = nullptr;
    QTimer connectTimer_;
    QTimer headTimer_;
    QTimer bodyTimer_;
    bool headRead_ = false;
    bool ended_ = false;
};
