// Ending the program with SIGTERM, as a service manager or a logout does.
#include "E2eSupport.h"
#include "VellocaProcess.h"

#include "support/FdIo.h"
#include "support/PtyPair.h"
#include "support/UnixSocket.h"
#include "support/Wait.h"

#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace e2e;

TEST(ShutdownE2e, SigtermWhileActiveSavesTheSessionsKeepsForeignLinesAndLeavesNothingBehind)
{
    PtyPair device;
    ASSERT_TRUE(device.isValid());
    const quint16 activePort = freeTcpPort();
    const quint16 idlePort = freeTcpPort();
    ASSERT_NE(activePort, 0);
    ASSERT_NE(idlePort, 0);
    // The hand comments, the keys the program does not own (SiteName, OperatorNote) and the
    // foreign [Extra Tools] section sit around the program's own keys; the checks at the end
    // require every one of them back after the save.
    const QString config = QStringLiteral("; written by hand, keep this comment\r\n"
                                          "[Velloca]\r\n"
                                          "NumSessions=2\r\n"
                                          "LogErrors=1\r\n"
                                          "SiteName=north cabinet\r\n"
                                          "[Ports]\r\n"
                                          "COM3=%1\r\n")
                               .arg(device.slavePath())
        + serverSessionSection(1, 3, activePort, true)
        + QStringLiteral("; the next key is ours, not the program's\r\n"
                         "OperatorNote=line 7\r\n")
        + serverSessionSection(2, 4, idlePort, false)
        + QStringLiteral("[Extra Tools]\r\nColour=blue\r\n");

    // Run as a systemd service, it says when it is ready and when it stops.
    QTemporaryDir notifyFolder;
    const QString notifyPath = notifyFolder.filePath(QStringLiteral("notify"));
    // The datagram socket bound at notifyPath receives the messages once NOTIFY_SOCKET names it;
    // SOCK_NONBLOCK keeps a read on it from hanging.
    const int notifySocket = unixSocket(notifyPath, SOCK_DGRAM | SOCK_NONBLOCK);
    ASSERT_GE(notifySocket, 0);

    VellocaProcess velloca;
    // The variable has to be set before start() so that the child's environment carries it.
    velloca.setEnvironmentValue(QStringLiteral("NOTIFY_SOCKET"), notifyPath);
    ASSERT_TRUE(velloca.start(config.toUtf8())) << velloca.standardError().constData();
    ASSERT_TRUE(velloca.waitForLogLine(serverLogLine(QStringLiteral("TCP/IP Status: Listening..."), activePort)))
        << qPrintable(velloca.errorLog());
    ASSERT_TRUE(velloca.waitForStartUp());
    // READY=1 is expected as the first datagram, once start-up is complete.
    EXPECT_EQ(readFromFd(notifySocket, 1), QByteArray("READY=1"));

    const auto client = connectedClient(activePort);
    ASSERT_EQ(client->state(), QAbstractSocket::ConnectedState);
    ASSERT_TRUE(velloca.waitForLogLine(serverLogLine(QStringLiteral("Connected (1)"), activePort)));
    // The program's own id must show up here, or the empty list after exit would prove nothing.
    EXPECT_TRUE(velloca.processesOfThisRun().contains(velloca.processId()));
    // Headless the program is a daemon: no platform plugin, so no GUI at all.
    const QString maps = fileText(QStringLiteral("/proc/%1/maps").arg(velloca.processId()));
    // /proc/<pid>/maps lists every mapped file, so a loaded platform plugin would appear as a path
    // containing /platforms/.
    EXPECT_FALSE(maps.contains(QStringLiteral("/platforms/"))) << "a Qt platform plugin was loaded";

    // The test fails if the process is still there 2000 ms after SIGTERM.
    ASSERT_TRUE(velloca.terminate(2000)) << "still running 2 s after SIGTERM";
    EXPECT_EQ(velloca.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velloca.exitCode(), 0) << velloca.standardError().constData();
    EXPECT_TRUE(velloca.processesOfThisRun().isEmpty());
    // STOPPING=1 is the second datagram, sent after READY=1, which was already read.
    EXPECT_EQ(readFromFd(notifySocket, 1), QByteArray("STOPPING=1"));
    ::close(notifySocket);
    // When the program ends, the accepted client must be dropped along with the listener.
    EXPECT_TRUE(waitUntil([&] { return client->state() == QAbstractSocket::UnconnectedState; }))
        << "the client's connection outlived the program";

    const QString text = fileText(velloca.defaultConfigPath());
    // The save records the state at the signal (Session1 active, Session2 idle) along with the
    // ports each session was given.
    EXPECT_EQ(iniValue(text, "Velloca", "NumSessions"), "2");
    EXPECT_EQ(iniValue(text, "Session1", "AutoActivate"), "1");
    EXPECT_EQ(iniValue(text, "Session2", "AutoActivate"), "0");
    EXPECT_EQ(iniValue(text, "Session1", "PortNumber"), QString::number(activePort));
    EXPECT_EQ(iniValue(text, "Session2", "PortNumber"), QString::number(idlePort));

    // Foreign content must come back unchanged: the opening comment still first, the inner
    // comment, the unknown keys in their sections, the port mapping and the foreign section.
    EXPECT_TRUE(text.startsWith("; written by hand, keep this comment\r\n")) << qPrintable(text.left(200));
    EXPECT_TRUE(text.contains("; the next key is ours, not the program's\r\n"));
    EXPECT_EQ(iniValue(text, "Velloca", "SiteName"), "north cabinet");
    EXPECT_EQ(iniValue(text, "Session1", "OperatorNote"), "line 7");
    EXPECT_EQ(iniValue(text, "Ports", "COM3"), device.slavePath());
    EXPECT_EQ(iniValue(text, "Extra Tools", "Colour"), "blue");
}
