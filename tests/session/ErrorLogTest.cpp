#include "config/GlobalOptions.h"
#include "config/ProgramFolder.h"
#include "session/ErrorLog.h"
#include "session/ErrorProgram.h"
#include "support/Files.h"
#include "support/ProgramFolderScope.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {

const QDateTime kMoment(QDate(2004, 7, 14), QTime(16, 5, 9));

// Local address, role (0 client), remote host and port, local port.
ErrorLogContext clientContext()
{
    return { QStringLiteral("127.0.0.1"), 0, QStringLiteral("127.0.0.1"), 1000, 4000 };
}

ErrorLogContext serverContext()
{
    return { QStringLiteral("192.168.1.20"), 1, QStringLiteral("ignored.example"), 1, 2101 };
}

// A line as the log holds it.
QByteArray logged(const ErrorLogContext &context, const QString &text)
{
    return (errorLogLine(context, text, kMoment) + QStringLiteral("\r\n")).toUtf8();
}

class ErrorLogTest : public ::testing::Test
{
protected:
    QString logPath() const { return m_folder.filePath(QStringLiteral("errorlog.txt")); }

    ProgramFolderScope m_folder;
};

} // namespace

TEST(ErrorLogLine, ExactTextForBothRoles)
{
    EXPECT_EQ(errorLogLine(clientContext(), QStringLiteral("TCP/IP Status: Connected"), kMoment)
                  .toStdString(),
              "Velloca Error: TCP/IP Status: Connected, 07-14-2004, 16:05:09, "
              "Velloca IP Address: 127.0.0.1, Client Mode, Remote Host: 127.0.0.1, "
              "RemotePort: 1000");
    EXPECT_EQ(errorLogLine(serverContext(), QStringLiteral("COM Status: Error - Access denied"),
                           QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5)))
                  .toStdString(),
              "Velloca Error: COM Status: Error - Access denied, 01-02-2023, "
              "03:04:05, Velloca IP Address: 192.168.1.20, Server Mode, Local Port: 2101");

    // A user's locale with its own digits and a 12-hour clock changes nothing.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QString underArabic = errorLogLine(clientContext(), QStringLiteral("x"),
                                             QDateTime(QDate(2004, 12, 31), QTime(23, 59, 58)));
    QLocale::setDefault(previous);
    EXPECT_TRUE(underArabic.startsWith(QStringLiteral("Velloca Error: x, 12-31-2004, 23:59:58, ")))
        << underArabic.toStdString();

    // One event stays one line.
    EXPECT_EQ(errorLogLine(serverContext(), QStringLiteral("first\r\nsecond\nthird"), kMoment)
                  .toStdString(),
              "Velloca Error: first second third, 07-14-2004, 16:05:09, Velloca IP Address: "
              "192.168.1.20, Server Mode, Local Port: 2101");
}

TEST_F(ErrorLogTest, AppendsCrLfLinesOnlyWhenLogging)
{
    GlobalOptions options;
    writeErrorLogLine(clientContext(), QStringLiteral("silent"), options, kMoment);
    EXPECT_FALSE(QFile::exists(logPath()));

    options.LogErrors = 1;
    writeErrorLogLine(clientContext(), QStringLiteral("TCP/IP Status: Connecting..."), options,
                      kMoment);
    writeErrorLogLine(serverContext(), QStringLiteral("Connection refused"), options, kMoment);
    EXPECT_EQ(fileBytes(logPath()), logged(clientContext(), QStringLiteral("TCP/IP Status: Connecting..."))
                                        + logged(serverContext(), QStringLiteral("Connection refused")));

    // A program folder that does not exist yet is made.
    const QString nested = m_folder.filePath(QStringLiteral("config/velloca"));
    setProgramFolderForTesting(nested);
    writeErrorLogLine(clientContext(), QStringLiteral("fresh"), options, kMoment);
    EXPECT_TRUE(QFile::exists(nested + QStringLiteral("/errorlog.txt")));
}

TEST_F(ErrorLogTest, UnwritableLogIsPassedOverAndAFullDiskLosesOnlyTheLinesThatDoNotFit)
{
    GlobalOptions options;
    options.LogErrors = 1;

    // Root writes through any file mode, so a folder stands in for a log
    // that cannot be opened for writing.
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("errorlog.txt")));
    writeErrorLogLine(clientContext(), QStringLiteral("lost"), options, kMoment);
    EXPECT_TRUE(QFileInfo(logPath()).isDir());
    ASSERT_TRUE(QDir(m_folder.path()).rmdir(QStringLiteral("errorlog.txt")));

    // A folder that cannot be made leaves nothing to write to either.
    setProgramFolderForTesting(QStringLiteral("/proc/velloca-no-such-folder"));
    writeErrorLogLine(clientContext(), QStringLiteral("lost"), options, kMoment);

    // A small tmpfs, filled up, stands in for a full disk.
    QTemporaryDir mountPoint;
    const QByteArray target = QFile::encodeName(mountPoint.path());
    if (::mount("tmpfs", target.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "), which needs root";
    const auto unmount = qScopeGuard([&] { ::umount2(target.constData(), MNT_DETACH); });
    setProgramFolderForTesting(mountPoint.path());
    const QString log = mountPoint.filePath(QStringLiteral("errorlog.txt"));
    writeErrorLogLine(clientContext(), QStringLiteral("before"), options, kMoment);
    const QByteArray before = fileBytes(log);
    ASSERT_TRUE(before.endsWith("\r\n"));

    QFile filler(mountPoint.filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    const QString longMessage(6000, QLatin1Char('y'));
    writeErrorLogLine(clientContext(), longMessage, options, kMoment);
    EXPECT_EQ(fileBytes(log), before) << "a torn line was left in the log";

    // With room again, the next line starts on a line of its own.
    filler.close();
    ASSERT_TRUE(filler.remove());
    writeErrorLogLine(clientContext(), QStringLiteral("after"), options, kMoment);
    EXPECT_EQ(fileBytes(log), before + logged(clientContext(), QStringLiteral("after")));
}

TEST_F(ErrorLogTest, ErrorProgramRunsOnEveryCallWithoutAShellAndAMissingOneIsPassedOver)
{
    // Appends its arguments after the first to the file the first names, one run a line.
    const QString script = m_folder.filePath(QStringLiteral("on error.sh"));
    ASSERT_TRUE(writeFile(script, "#!/bin/sh\nout=$1; shift; line=$(printf '%s|' \"$@\"); printf '%s\\n' \"$line\" >> \"$out\"\n",
                          kOwnerExecutable));
    const QString marker = m_folder.filePath(QStringLiteral("runs marker.txt"));
    const QString planted = m_folder.filePath(QStringLiteral("planted"));

    GlobalOptions options; // not logging: the program runs all the same
    options.OnErrorRunApp = QStringLiteral("\"%1\" \"%2\" alarm").arg(script, marker);
    writeErrorLogLine(clientContext(), QStringLiteral("one"), options, kMoment);
    writeErrorLogLine(clientContext(), QStringLiteral("two"), options, kMoment);
    EXPECT_TRUE(waitUntil([&] { return fileBytes(marker) == "alarm|\nalarm|\n"; }))
        << fileBytes(marker).toStdString();
    EXPECT_FALSE(QFile::exists(logPath()));

    // Shell syntax on the command line reaches the program as plain words.
    ASSERT_TRUE(QFile::remove(marker));
    options.OnErrorRunApp = QStringLiteral("\"%1\" \"%2\" a;b $(touch %3) `touch %3` | touch %3 && touch %3")
                                .arg(script, marker, planted);
    writeErrorLogLine(clientContext(), QStringLiteral("three"), options, kMoment);
    EXPECT_TRUE(waitUntil([&] { return fileBytes(marker).endsWith('\n'); }));
    EXPECT_EQ(fileBytes(marker),
              QStringLiteral("a;b|$(touch|%1)|`touch|%1`|||touch|%1|&&|touch|%1|\n").arg(planted).toUtf8());
    EXPECT_FALSE(QFile::exists(planted));

    // A path with a blank, unquoted as a file dialog gives it, runs as it is.
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("my tools")));
    options.OnErrorRunApp = m_folder.filePath(QStringLiteral("my tools/alarm.sh"));
    ASSERT_TRUE(writeFile(options.OnErrorRunApp, "#!/bin/sh\necho ran > \"$0.ran\"\n", kOwnerExecutable));
    writeErrorLogLine(clientContext(), QStringLiteral("four"), options, kMoment);
    EXPECT_TRUE(waitUntil([&] { return fileBytes(options.OnErrorRunApp + ".ran") == "ran\n"; }));

    // A missing or blank program is passed over; the line is still logged.
    options.LogErrors = 1;
    options.OnErrorRunApp = m_folder.filePath(QStringLiteral("no-such-program")) + " --flag";
    writeErrorLogLine(clientContext(), QStringLiteral("still logged"), options, kMoment);
    options.OnErrorRunApp = QStringLiteral("   ");
    writeErrorLogLine(clientContext(), QStringLiteral("blank command"), options, kMoment);
    const QByteArray log = fileBytes(logPath());
    EXPECT_TRUE(log.contains("still logged"));
    EXPECT_TRUE(log.contains("blank command"));
    EXPECT_EQ(log.count("\r\n"), 2);
}

TEST_F(ErrorLogTest, FloodRunsAtMostFourCopiesAndLogsTheSkippedStarts)
{
    // Each copy notes its start, runs until the release file appears, then
    // notes its end.
    const QString script = m_folder.filePath(QStringLiteral("slow.sh"));
    ASSERT_TRUE(writeFile(script, "#!/bin/sh\necho + >> \"$1\"\n"
                                  "while [ ! -e \"$2\" ]; do sleep 0.1; done\necho - >> \"$1\"\n",
                          kOwnerExecutable));
    const QString marker = m_folder.filePath(QStringLiteral("copies.txt"));
    const QString release = m_folder.filePath(QStringLiteral("release"));
    GlobalOptions options;
    options.LogErrors = 1;
    options.OnErrorRunApp = QStringLiteral("\"%1\" \"%2\" \"%3\"").arg(script, marker, release);

    // Returns at once although no copy ends by itself.
    for (int i = 0; i < 40; ++i)
        writeErrorLogLine(clientContext(), QStringLiteral("flood"), options, kMoment);
    ASSERT_TRUE(waitUntil([&] { return fileBytes(marker).count('+') >= 4; }));
    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitUntil([&] {
        const QByteArray copies = fileBytes(marker);
        return copies.count('-') == copies.count('+') && errorProgramHasRoom();
    }));
    EXPECT_EQ(fileBytes(marker), "+\n+\n+\n+\n-\n-\n-\n-\n");

    writeErrorLogLine(clientContext(), QStringLiteral("after"), options, kMoment);
    EXPECT_TRUE(waitUntil([&] { return fileBytes(marker).count('-') == 5; }));
    const QList<QByteArray> lines = fileBytes(logPath()).split('\n');
    ASSERT_EQ(lines.size(), 42);
    EXPECT_TRUE(lines[40].startsWith("Velloca Error: after; 36 error-program starts skipped, ")) << lines[40].constData();
    EXPECT_EQ(fileBytes(logPath()).count("skipped"), 1);
}
