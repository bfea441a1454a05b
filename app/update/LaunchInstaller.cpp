#include "LaunchInstaller.h"

#include "UpdateException.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

void startProcess(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        throw UpdateException(UpdateProblem::cannotLaunch, process.errorString());
    }
}

void launchInstaller(const QString& installer, const ProcessStarter& start) {
    const QString log = QFileInfo(installer).absolutePath() + QStringLiteral("/installazione.log");
    start(installer, {QStringLiteral("--silent"), QStringLiteral("--log=") + log,
                      QStringLiteral("--wait-pid=") + QString::number(QCoreApplication::applicationPid())});
}
