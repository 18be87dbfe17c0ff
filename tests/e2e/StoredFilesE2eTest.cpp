// What the user stored survives every start and every save: files named
// on the command line, files that cannot be read, file modes and owners,
// bytes that are not UTF-8, and a second copy of the program.
#include "CommandClient.h"
#include "E2eSupport.h"
#include "VellocaProcess.h"

#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;

namespace {

// stat()'s result is ignored, so a path that cannot be read gives an all-zero struct, with mode 0.
struct stat statOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

// One inactive server session, so that the start-up takes its instance lock.
QByteArray oneSession(const QByteArray &extraGlobalLines = {})
{
    // Each call asks freeTcpPort() again, so two calls give two different ports; the session has
    // no AutoActivate key.
    return "[Velloca]\r\nNumSessions=1\r\n" + extraGlobalLines
        + "[Session1]\r\nTCPOption=1\r\nPortNumber=" + QByteArray::number(freeTcpPort()) + "\r\n";
}

} // namespace

TEST(StoredFilesE2e, RelativeFileIsReadFromTheStartFolderAndItsPortsGoWithItsSessions)
{
    VellocaProcess velloca;
    // The site folder lives under the run's root, apart from the default file.
    const QString site = velloca.rootPath() + QStringLiteral("/site");
    ASSERT_TRUE(QDir().mkpath(site));
    ASSERT_TRUE(writeFile(site + QStringLiteral("/plant.vlk"),
                          "[Velloca]\r\nNumSessions=1\r\n[Ports]\r\nCOM7=/dev/plant-scale\r\n"
                          "[Session1]\r\nTCPOption=1\r\nPortNumber=4242\r\n"));
    // The working directory is what makes the relative name "plant.vlk" resolve inside site.
    velloca.setWorkingDirectory(site);
    // The default file has two sessions, another COM7 and an extra COM8; the named file should
    // take its place.
    ASSERT_TRUE(velloca.start("[Velloca]\r\nNumSessions=2\r\n[Ports]\r\nCOM7=/dev/default-meter\r\n"
                              "COM8=/dev/default-modem\r\n",
                              { QStringLiteral("plant.vlk") }));
    ASSERT_TRUE(velloca.waitForStartUp()) << velloca.standardError().constData();
    ASSERT_TRUE(velloca.terminate(5000));

    const QString saved = fileText(velloca.defaultConfigPath());
    // 1 comes from plant.vlk; 2 would mean the default file won.
    EXPECT_EQ(iniValue(saved, "Velloca", "NumSessions"), "1") << qPrintable(saved);
    EXPECT_EQ(iniValue(saved, "Session1", "PortNumber"), "4242");
    // The sessions keep driving plant's devices after a plain restart.
    EXPECT_EQ(iniValue(saved, "Ports", "COM7"), "/dev/plant-scale");
    // COM8 exists only in the default file, so its absence shows the ports were replaced, not
    // merged.
    EXPECT_TRUE(iniValue(saved, "Ports", "COM8").isNull());
}

TEST(StoredFilesE2e, FileThatCannotBeLoadedEndsAHeadlessStartBeforeAnythingIsWritten)
{
    struct Case
    {
        const char *name;
        QStringList arguments; // relative to the home folder the program starts in
        bool defaultIsFolder;
    };
    // Three ways a load fails: a named file that is missing, a folder named as the file, and the
    // default path itself being a folder.
    const Case cases[] = {
        { "missing named file", { QStringLiteral("no such.vlk") }, false },
        { "folder named", { QStringLiteral("config") }, false },
        { "default file is a folder", {}, true },
    };
    const QByteArray original = "[Velloca]\r\nNumSessions=3\r\nLogErrors=1\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VellocaProcess velloca;
        // A folder takes the default file's path, and start() gets no contents in this case.
        if (c.defaultIsFolder)
            ASSERT_TRUE(QDir().mkpath(velloca.defaultConfigPath()));
        ASSERT_TRUE(velloca.start(c.defaultIsFolder ? QByteArray() : original, c.arguments));
        ASSERT_TRUE(velloca.waitForExit(10000));
        // Exit code 2 is the expected code for a file that cannot be loaded.
        EXPECT_EQ(velloca.exitCode(), 2);
        const QByteArray message = velloca.standardError();
        // A named file's path is expected under rootPath, the folder the program starts in; each
        // case has at most one argument, so join() just gives that name.
        const QString named = c.defaultIsFolder ? velloca.defaultConfigPath()
                                                : velloca.rootPath() + u'/' + c.arguments.join(u' ');
        EXPECT_TRUE(message.contains(QFile::encodeName(named))) << message.constData();
        if (c.defaultIsFolder)
            EXPECT_TRUE(QFileInfo(velloca.defaultConfigPath()).isDir());
        else
            EXPECT_EQ(fileBytes(velloca.defaultConfigPath()), original);
        // No error log exists either, even though the original file has LogErrors=1.
        EXPECT_FALSE(QFileInfo::exists(velloca.errorLogPath()));
    }
}

TEST(StoredFilesE2e, ReadOnlyFileIsLeftAloneAndTheUserIsTold)
{
    VellocaProcess velloca;
    const QByteArray original = oneSession("LogErrors=1\r\n");
    ASSERT_TRUE(writeFile(velloca.defaultConfigPath(), original));
    // 0444 gives read permission only, for everyone.
    ASSERT_EQ(::chmod(QFile::encodeName(velloca.defaultConfigPath()).constData(), 0444), 0);
    ASSERT_TRUE(velloca.start(QByteArray()));
    ASSERT_TRUE(velloca.waitForStartUp()) << velloca.standardError().constData();
    ASSERT_TRUE(velloca.terminate(5000));
    EXPECT_EQ(velloca.exitCode(), 0);
    EXPECT_EQ(fileBytes(velloca.defaultConfigPath()), original);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type.
    EXPECT_EQ(statOf(velloca.defaultConfigPath()).st_mode & 07777, mode_t(0444));
    EXPECT_TRUE(velloca.standardError().contains("read-only")) << velloca.standardError().constData();
    EXPECT_TRUE(velloca.errorLog().contains(QStringLiteral("read-only"))) << qPrintable(velloca.errorLog());
}

TEST(StoredFilesE2e, SaveKeepsBytesThatAreNotUtf8AndTheFilesModeAndOwner)
{
    struct Case
    {
        const char *language;
        QByteArray globalLines; // Windows-1252, or Shift-JIS for a Japanese locale
        QByteArray sessionLines;
    };
    // Both cases use bytes that are not valid UTF-8, each paired with a matching LANG.
    const Case cases[] = {
        { "de_DE.UTF-8", "; Kommentar f\xFCr K\xF6ln\r\nPassword=p\xE4ss\xDF\r\n[Notizen]\r\nStra\xDF" "e=M\xFCller\r\n",
          "SessionDescription=Ofen S\xFC" "d\r\n" },
        // "パス", a section "メモ", and "シリアル".
        { "ja_JP.UTF-8", "Password=\x83\x70\x83\x58\r\n[\x83\x81\x83\x82]\r\nA=\x83\x81\r\n",
          "SessionDescription=\x83\x56\x83\x8a\x83\x41\x83\x8b\r\n" },
    };
    // As root the file is given to another user, as a user's own file is
    // when root runs the program for them.
    const bool root = ::geteuid() == 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        VellocaProcess velloca;
        // LANG is set before start so each run gets that case's locale.
        velloca.setEnvironmentValue(QStringLiteral("LANG"), QString::fromLatin1(c.language));
        const QByteArray path = QFile::encodeName(velloca.defaultConfigPath());
        ASSERT_TRUE(writeFile(velloca.defaultConfigPath(), "[Velloca]\r\nNumSessions=1\r\n" + c.globalLines
                                  + "[Session1]\r\nTCPOption=1\r\nPortNumber=4243\r\n" + c.sessionLines));
        // The mode 0640 and, as root, the owner and group 4321 must be kept by the save.
        ASSERT_EQ(::chmod(path.constData(), 0640), 0);
        if (root)
            ASSERT_EQ(::chown(path.constData(), 4321, 4321), 0);
        ASSERT_TRUE(velloca.start(QByteArray()));
        ASSERT_TRUE(velloca.waitForStartUp()) << velloca.standardError().constData();
        ASSERT_TRUE(velloca.terminate(5000));
        // A MainLeft key shows the program really saved, so the byte checks below are not run
        // against a file that was never rewritten.
        EXPECT_FALSE(iniValue(fileText(velloca.defaultConfigPath()), "Velloca", "MainLeft").isNull()) << "not saved";
        const QByteArray saved = fileBytes(velloca.defaultConfigPath());
        // Splitting on '\n' leaves each piece ending in \r, and the final empty piece is always
        // contained.
        for (const QByteArray &line : (c.globalLines + c.sessionLines).split('\n'))
            EXPECT_TRUE(saved.contains(line)) << "lost: " << line.toHex().constData();
        // EF BF BD is the UTF-8 form of U+FFFD, which a lossy decode would write.
        EXPECT_FALSE(saved.contains("\xEF\xBF\xBD")) << "a replacement character was written";
        const struct stat info = statOf(velloca.defaultConfigPath());
        EXPECT_EQ(info.st_mode & 07777, mode_t(0640));
        if (root) {
            EXPECT_EQ(info.st_uid, uid_t(4321));
            EXPECT_EQ(info.st_gid, gid_t(4321));
        }
    }
}

TEST(StoredFilesE2e, SecondCopyOnTheSameFileLeavesItToTheFirstAndOtherFilesAreFree)
{
    VellocaProcess first;
    ASSERT_TRUE(first.start(oneSession()));
    ASSERT_TRUE(first.waitForStartUp()) << first.standardError().constData();
    const QByteArray asLoaded = fileBytes(first.defaultConfigPath());

    // second is built from first and started with no contents; the checks below treat it as
    // running on first's file.
    VellocaProcess second(&first);
    ASSERT_TRUE(second.start(QByteArray()));
    // The message goes to standard error and the copy stays up, so it is ended with terminate().
    EXPECT_TRUE(waitUntil([&] { return second.standardError().contains("Another copy of Velloca"); }))
        << second.standardError().constData();
    ASSERT_TRUE(second.terminate(5000));
    // The bytes are compared with what first had right after its start-up.
    EXPECT_EQ(fileBytes(first.defaultConfigPath()), asLoaded) << "the second copy saved the first copy's file";

    // Its standard descriptors closed, a copy still writes its message
    // somewhere harmless and keeps running.
    VellocaProcess silent(&first);
    // With its standard descriptors closed, the copy must still write its "another copy" message
    // and keep running.
    silent.setStandardDescriptorsClosed(true);
    ASSERT_TRUE(silent.start(QByteArray()));
    // The command channel is control.<pid> in first's virtual port folder.
    const QString channel = first.virtualPortFolder() + QStringLiteral("/control.%1").arg(silent.processId());
    // If silent dies, the wait stops early instead of running into its timeout.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(channel) || !silent.isRunning(); }));
    // The socket file comes with bind(), a moment before listen(): a refusal
    // is tried again.
    QLocalSocket socket;
    // Each round reconnects while the socket is unconnected, because a refused connect leaves it
    // that way.
    ASSERT_TRUE(waitUntil([&] {
        if (socket.state() == QLocalSocket::UnconnectedState)
            socket.connectToServer(channel);
        return socket.state() == QLocalSocket::ConnectedState || !silent.isRunning();
    }));
    // A command is the session name, a tab, the command and a newline; any answer shows the copy
    // handles commands.
    socket.write("Session1\t[DEACTIVATE]\n");
    EXPECT_TRUE(waitUntil([&] { return socket.bytesAvailable() > 0 || !silent.isRunning(); }));
    EXPECT_TRUE(silent.isRunning()) << "a copy without standard descriptors ended by itself";
    ASSERT_TRUE(silent.terminate(5000));

    // elsewhere gets its own file, so no other copy holds its lock and it starts normally.
    VellocaProcess elsewhere;
    ASSERT_TRUE(elsewhere.start(oneSession()));
    ASSERT_TRUE(elsewhere.waitForStartUp()) << elsewhere.standardError().constData();
    ASSERT_TRUE(elsewhere.terminate(5000));
    ASSERT_TRUE(first.terminate(5000));
    // After terminate() both files must carry a MainLeft key, which shows each copy saved its own
    // file.
    for (VellocaProcess *copy : { &first, &elsewhere })
        EXPECT_FALSE(iniValue(fileText(copy->defaultConfigPath()), "Velloca", "MainLeft").isNull());
}
