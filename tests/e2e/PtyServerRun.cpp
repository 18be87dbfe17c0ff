/*
 * Builds the configuration for a single pty-backed server session and starts the program with it.
 * start() picks a port, writes the INI text, and waits in turn for listening on that port, the
 * device opening and start-up. Each step returns a failure naming what was missing, with the log
 * where useful.
 */
#include "PtyServerRun.h"

#include "E2eSupport.h"

namespace e2e {

QString loggingGlobalSection(int sessions)
{
    return QStringLiteral("[Velloca]\r\nNumSessions=%1\r\nLogErrors=1\r\nPacketSize=2000\r\n").arg(sessions);
}

QString ptyServerConfig(const QString &device, quint16 port, const QString &extraKeys, int sessions)
{
    // extraKeys comes after Session1's last key, so keys such as ReopenDevice=0 land in that
    // section. The caller's "more" follows it and can add whole sections.
    return loggingGlobalSection(sessions) + QStringLiteral("[Ports]\r\nCOM3=%1\r\n").arg(device)
        + serverSessionSection(1, 3, port, true) + QStringLiteral("Databits=3\r\n") + extraKeys;
}

::testing::AssertionResult PtyServerRun::start(const QString &extraKeys, const QString &more, int sessions)
{
    if (!device.isValid())
        return ::testing::AssertionFailure() << "no pty";
    port = freeTcpPort();
    if (port == 0)
        return ::testing::AssertionFailure() << "no free port";
    const QString config = ptyServerConfig(device.slavePath(), port, extraKeys, sessions) + more;
    if (!velloca.start(config.toUtf8()))
        return ::testing::AssertionFailure() << "not started: " << velloca.standardError().constData();
    // Waiting on this port's line ensures that a client connecting next is accepted by Session1.
    if (!velloca.waitForLogLine(serverLogLine(QStringLiteral("TCP/IP Status: Listening..."), port)))
        return ::testing::AssertionFailure() << "never listened; log:\n" << qPrintable(velloca.errorLog());
    if (!velloca.waitForLogLine(QStringLiteral("COM Status: Open")))
        return ::testing::AssertionFailure() << "device not opened; log:\n" << qPrintable(velloca.errorLog());
    if (!velloca.waitForStartUp())
        return ::testing::AssertionFailure() << "start-up did not finish";
    return ::testing::AssertionSuccess();
}

} // namespace e2e
