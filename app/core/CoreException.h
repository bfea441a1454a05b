#pragma once

#include <QString>

#include <stdexcept>

// The one failure that crosses from the engine bindings into the application: the engine's or the
// library's message (Italian), or one of the fixed texts for an engine or library that cannot be
// opened. Code that shows or logs one reads message().
class CoreException : public std::runtime_error {
public:
    explicit CoreException(const QString& message);

    QString message() const { return QString::fromUtf8(what()); }
};
