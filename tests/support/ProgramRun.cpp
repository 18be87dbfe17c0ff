/*
 * Resolves the paths of built programs and runs one with a deadline, collecting its exit code and
 * output only when it ended in time.
 */
#include "ProgramRun.h"

#include "Wait.h"

#include <QCoreApplication>
#include <QProcess>

QString builtProgramPath(const QString &name)
{
    QString buildDir = qEnvironmentVariable("VELLOCA_BUILD_DIR");
    if (buildDir.isEmpty())
        buildDir = QCoreApplication::applicationDirPath();
    return buildDir + QLatin1Char('/') + name;
}

ProgramOutcome runProgram(const QString &path, const QStringList &arguments,
                          const QProcessEnvironment &environment, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(path, arguments);
    ProgramOutcome outcome;
    outcome.finished = waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!outcome.finished) {
        // After the kill, the process is waited for with the default timeout so that the QProcess
        // is not destroyed while still running. The outcome keeps finished false, exit code -1 and
        // no output.
        process.kill();
        waitUntil([&] { return process.state() == QProcess::NotRunning; });
        return outcome;
    }
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}
