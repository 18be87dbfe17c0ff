// Several sessions in one program: only those saved as active start, and
// each bridges its own pty and no other.
#include "E2eSupport.h"
#include "PtyServerRun.h"

#include "support/PtyPair.h"
#include "support/Wait.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace e2e;

TEST(ServerBridgeE2e, OnlySessionsSavedAsActiveListenAfterStartUp)
{
    // Device i is mapped to COM(i+3), so the devices become COM3, COM4 and COM5.
    PtyPair devices[3];
    quint16 ports[3] = {};
    QString config = loggingGlobalSection(3) + QStringLiteral("[Ports]\r\n");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(devices[i].isValid());
        config += QStringLiteral("COM%1=%2\r\n").arg(i + 3).arg(devices[i].slavePath());
    }
    for (int i = 0; i < 3; ++i) {
        ports[i] = freeTcpPort();
        ASSERT_NE(ports[i], 0);
        // Only Session2 (i == 1, on ports[1]) is written with false, and it is the session the
        // test expects to stay down.
        config += serverSessionSection(i + 1, i + 3, ports[i], i != 1);
    }

    VellocaProcess velloca;
    ASSERT_TRUE(velloca.start(config.toUtf8())) << velloca.standardError().constData();
    const QString listening = QStringLiteral("TCP/IP Status: Listening...");
    // Only the two active ports' listening lines are awaited; a wait for ports[1] would just time
    // out.
    ASSERT_TRUE(velloca.waitForLogLine(serverLogLine(listening, ports[0]))) << qPrintable(velloca.errorLog());
    ASSERT_TRUE(velloca.waitForLogLine(serverLogLine(listening, ports[2]))) << qPrintable(velloca.errorLog());
    ASSERT_TRUE(velloca.waitForStartUp());

    const auto first = connectedClient(ports[0]);
    // Nothing should listen on ports[1], so this connect is expected to be refused.
    const auto second = connectedClient(ports[1]);
    const auto third = connectedClient(ports[2]);
    EXPECT_EQ(first->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(third->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(second->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(second->error(), QAbstractSocket::ConnectionRefusedError) << qPrintable(second->errorString());

    // Each active session bridges its own device and no other.
    ASSERT_TRUE(velloca.waitForLogLine(serverLogLine(QStringLiteral("Connected (1)"), ports[0])));
    ASSERT_TRUE(velloca.waitForLogLine(serverLogLine(QStringLiteral("Connected (1)"), ports[2])));
    // Each text is 13 bytes including the trailing \r, which matches the reads below.
    ASSERT_TRUE(devices[0].write("first device\r"));
    ASSERT_TRUE(devices[2].write("third device\r"));
    EXPECT_EQ(readFromDevice(*first, 13), QByteArray("first device\r"));
    EXPECT_EQ(readFromDevice(*third, 13), QByteArray("third device\r"));
    third->write("to the third\n");
    EXPECT_EQ(devices[2].read(13), QByteArray("to the third\n"));
    // Data sent to the third session must not reach the first client or the other devices; the 200
    // ms reads give any stray bytes time to show up.
    EXPECT_TRUE(first->readAll().isEmpty());
    EXPECT_TRUE(devices[0].read(1, 200).isEmpty());
    // devices[1] is COM4, the device of the inactive session.
    EXPECT_TRUE(devices[1].read(1, 200).isEmpty());

    // The inactive session has nothing to say in the log.
    const QString secondPortEnding = QStringLiteral("Local Port: %1").arg(ports[1]);
    // The session log lines checked here end with "Local Port: <port>", so no line ending in
    // ports[1] means the inactive session never logged anything.
    for (const QString &line : velloca.logLines())
        EXPECT_FALSE(line.endsWith(secondPortEnding)) << qPrintable(line);
}
