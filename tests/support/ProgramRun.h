#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The programs built next to the tests: $VELLOCA_BUILD_DIR/<name>, or the
// test program's own folder when that variable is not set.
QString builtProgramPath(const QString &name);

struct ProgramOutcome
{
    bool finished = false;
    int exitCode = -1; // -1 after a crash
    QString out;
    QString err;
};

// Runs a program to its end, at most timeoutMs, with this process's event
// loop running meanwhile, so a server here can answer it. A program still
// running at the deadline is killed and reported as not finished.
ProgramOutcome runProgram(const QString &path, const QStringList &arguments,
                          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                          int timeoutMs = 30000);
