#pragma once

#include <QString>

#include <stdexcept>

// Why an update step failed, in the order the update screens list their texts.
enum class UpdateProblem {
    badManifest,
    badSignature,
    badFileName,
    tooBig,
    mismatch,
    httpStatus,
    offline,
    timeout,
    handshake,
    network,
    cannotSave,
    cannotLaunch,
};

QString updateProblemName(UpdateProblem problem);

// Every failure the updater expects. The detail is empty except for httpStatus (the status code),
// network, cannotSave and cannotLaunch (the failure's message). what() is the problem's name,
// followed by ": " and the detail when there is one ("httpStatus: 404").
class UpdateException : public std::runtime_error {
public:
    explicit UpdateException(UpdateProblem problem, const QString& detail = {});

    UpdateProblem problem() const { return problem_; }
    const QString& detail() const { return detail_; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    UpdateProblem problem_;
    QString detail_;
};
