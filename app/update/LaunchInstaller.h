#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Starts a program directly, with no shell in between, and does not wait for it. Throws
// UpdateException cannotLaunch with the system's message.
using ProcessStarter = std::function<void(const QString& program, const QStringList& arguments)>;
void startProcess(const QString& program, const QStringList& arguments);

// Starts a downloaded installer for an unattended update: "--silent", "--log=" with
// "installazione.log" beside the installer, and "--wait-pid=" with this process's id, since the
// installer may replace the program's files only once the program has ended.
void launchInstaller(const QString& installer, const ProcessStarter& start = startProcess);
