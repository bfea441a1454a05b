#include "CoreException.h"

CoreException::CoreException(const QString& message) : std::runtime_error(message.toStdString()) {}
