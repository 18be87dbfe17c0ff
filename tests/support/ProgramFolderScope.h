/*
 * Points the program folder at a fresh temporary directory and XDG_RUNTIME_DIR at its run
 * subfolder while the scope lives. On destruction it clears the program folder and resets the
 * global options, and QTemporaryDir removes the directory.
 */
#pragma once

#include "config/GlobalOptions.h"
#include "config/ProgramFolder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A temporary program folder (and runtime folder) for one test, with the
// global options put back to their defaults when it ends.
class ProgramFolderScope
{
public:
    ProgramFolderScope()
    {
        setProgramFolderForTesting(folder.path());
        qputenv("XDG_RUNTIME_DIR", folder.filePath(QStringLiteral("run")).toLocal8Bit());
    }
    ~ProgramFolderScope()
    {
        setProgramFolderForTesting(QString());
        GlobalOptions::global() = GlobalOptions {};
    }
    ProgramFolderScope(const ProgramFolderScope &) = delete;
    ProgramFolderScope &operator=(const ProgramFolderScope &) = delete;

    QString filePath(const QString &name) const { return folder.filePath(name); }
    QString path() const { return folder.path(); }
    void writeFile(const QString &name, const QByteArray &text) const
    {
        QFile file(folder.filePath(name));
        // ASSERT_TRUE returns from this void method on failure, so a file that cannot be opened
        // fails the test and nothing is written.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray readFile(const QString &name) const
    {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir folder;
};
