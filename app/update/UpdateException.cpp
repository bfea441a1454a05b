#include "UpdateException.h"

QString updateProblemName(UpdateProblem problem) {
    switch (problem) {
    case UpdateProblem::badManifest:
        return QStringLiteral("badManifest");
    case UpdateProblem::badSignature:
        return QStringLiteral("badSignature");
    case UpdateProblem::badFileName:
        return QStringLiteral("badFileName");
    case UpdateProblem::tooBig:
        return QStringLiteral("tooBig");
    case UpdateProblem::mismatch:
        return QStringLiteral("mismatch");
    case UpdateProblem::httpStatus:
        return QStringLiteral("httpStatus");
    case UpdateProblem::offline:
        return QStringLiteral("offline");
    case UpdateProblem::timeout:
        return QStringLiteral("timeout");
    case UpdateProblem::handshake:
        return QStringLiteral("handshake");
    case UpdateProblem::network:
        return QStringLiteral("network");
    case UpdateProblem::cannotSave:
        return QStringLiteral("cannotSave");
    case UpdateProblem::cannotLaunch:
        return QStringLiteral("cannotLaunch");
    }
    return {};
}

namespace {

std::string textForm(UpdateProblem problem, const QString& detail) {
    const QString name = updateProblemName(problem);
    return (detail.isEmpty() ? name : name + QStringLiteral(": ") + detail).toStdString();
}

} // namespace

UpdateException::UpdateException(UpdateProblem problem, const QString& detail)
    : std::runtime_error(textForm(problem, detail)), problem_(problem), detail_(detail) {}
