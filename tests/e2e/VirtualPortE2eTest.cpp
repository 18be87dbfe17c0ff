// A client session that offers a virtual port and connects only while an
// application holds that port open.
#include "E2eSupport.h"
#include "VellocaProcess.h"

#include "support/Wait.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace e2e;

namespace {

// Opens the virtual port as a terminal program would, then makes the
// descriptor non-blocking so the test can keep the event loop running.
int openLikeAnApplication(const QString &path)
{
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

} // namespace

TEST(VirtualPortE2e, ClientConnectsWhileTheApplicationHoldsTheVirtualPort)
{
    // The test's own server stands in for the remote end. Port 0 lets the system pick a free port,
    // which is then written into PortNumber.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QString config = QStringLiteral("[Velloca]\r\n"
                                          "NumSessions=1\r\n"
                                          "LogErrors=1\r\n"
                                          "[Session1]\r\n"
                                          "Connector=5\r\n"
                                          "CreateVirtualPort=1\r\n"
                                          "TCPOption=0\r\n"
                                          "IPAddress=127.0.0.1\r\n"
                                          "PortNumber=%1\r\n"
                                          "ConnectOnVirtualOpen=1\r\n"
                                          "ClientOptions=0\r\n"
                                          "BufferSerialData=0\r\n"
                                          "WaitForCr=0\r\n"
                                          "AutoActivate=1\r\n")
                               .arg(server.serverPort());

    VellocaProcess velloca;
    // On failure, whatever the program wrote to stderr is printed.
    ASSERT_TRUE(velloca.start(config.toUtf8())) << velloca.standardError().constData();
    ASSERT_TRUE(velloca.waitForLogLine(QStringLiteral("Virtual Port COM5 created"))) << qPrintable(velloca.errorLog());
    // The lock is waited for as well, so start-up has finished before the link is inspected.
    ASSERT_TRUE(velloca.waitForStartUp());
    const QString link = velloca.virtualPortFolder() + QStringLiteral("/COM5");
    ASSERT_TRUE(isSymbolicLink(link));

    // Nobody holds the port yet: the session must not even try to connect.
    EXPECT_FALSE(waitUntil([&] {
        // Either a pending connection or a "Connecting..." line in the log counts. The check
        // passes only if waitUntil runs out its 500 ms.
        return server.hasPendingConnections() || velloca.errorLog().contains(QStringLiteral("Connecting..."));
    }, 500));

    // Counts occurrences in the whole log, so each round compares against the count taken just
    // before it.
    auto logCount = [&](const QString &text) { return velloca.errorLog().count(text); };
    const QString connected = QStringLiteral("TCP/IP Status: Connected,");
    const QString closed = QStringLiteral("TCP/IP Status: Closed,");
    // The second round shows that a port closed once connects again when reopened.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round == 1 ? "first open" : "open again after closing");
        const qsizetype connectedBefore = logCount(connected);
        const int fd = openLikeAnApplication(link);
        ASSERT_GE(fd, 0) << qPrintable(link);
        // Opening the link is the only trigger here; nothing else asks the session to connect.
        ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); })) << qPrintable(velloca.errorLog());
        QTcpSocket *peer = server.nextPendingConnection();
        // Bytes the application writes before the session sees the
        // connection would be dropped.
        ASSERT_TRUE(waitUntil([&] { return logCount(connected) > connectedBefore; }));

        // 4096 bytes each way, with the second argument of allByteValues varied by round and by
        // direction.
        const QByteArray fromApplication = allByteValues(4096, round);
        ASSERT_TRUE(writeToFd(fd, fromApplication));
        EXPECT_TRUE(sameBytes(readFromDevice(*peer, int(fromApplication.size())), fromApplication));

        const QByteArray fromServer = allByteValues(4096, round + 10);
        // The socket must accept the whole block at once.
        ASSERT_EQ(peer->write(fromServer), fromServer.size());
        EXPECT_TRUE(sameBytes(readFromFd(fd, int(fromServer.size())), fromServer));

        const qsizetype closedBefore = logCount(closed);
        ::close(fd);
        // Closing the application's descriptor must drop the TCP connection as seen from the
        // server's side.
        EXPECT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }))
            << "the connection stayed up after the application closed the port";
        EXPECT_TRUE(waitUntil([&] { return logCount(closed) > closedBefore; }));
        // The socket from nextPendingConnection is freed here, so each round starts with none left
        // over.
        delete peer;
    }

    ASSERT_TRUE(velloca.terminate(2000));
    EXPECT_EQ(velloca.exitCode(), 0) << velloca.standardError().constData();
    // A clean exit with code 0 must also remove the link.
    EXPECT_FALSE(isSymbolicLink(link)) << "the virtual port's link outlived the program";
}
