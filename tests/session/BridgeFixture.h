#pragma once

#include "config/GlobalOptions.h"
#include "platform/PortMap.h"
#include "platform/SocketMember.h"
#include "platform/TtySerialPort.h"
#include "session/SessionEngine.h"
#include "support/Bytes.h"
#include "support/ProgramFolderScope.h"
#include "support/PtyPair.h"
#include "support/Wait.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

// A session engine bridging a real pty (mapped as COM7) and loopback sockets,
// with its error log in a temporary program folder.
class BridgeTest : public ::testing::Test
{
protected:
    static constexpr int kCom = 7;

    BridgeTest()
    {
        GlobalOptions::global() = GlobalOptions {};
        GlobalOptions::global().PacketSize = 2000;
        PortMap::global().setDevice(kCom, pty.slavePath());
        useEngine(SessionPlatform::real(folder.filePath(QStringLiteral("ports"))));
    }
    ~BridgeTest() override
    {
        engine.reset();
        PortMap::global().clear();
    }

    // A new engine on this platform, set up for COM7 and loopback.
    void useEngine(const SessionPlatform &platform)
    {
        engine = std::make_unique<SessionEngine>(platform);
        SessionSettings &s = engine->settings();
        s.Connector = kCom;
        s.ConnectorText = QStringLiteral("COM%1").arg(kCom);
        s.IPAddress = QStringLiteral("127.0.0.1");
        s.LocalIP = QStringLiteral("127.0.0.1");
        engine->record().LocalIPAddress = QStringLiteral("127.0.0.1");
    }

    // Activates a server session listening on a free loopback port.
    void activateServer()
    {
        engine->settings().TCPOption = 1;
        engine->settings().PortNumber = QString::number(freePort());
        engine->Command1_Click();
        ASSERT_TRUE(engine->isActive()) << engine->statusLine(SessionEngine::ComLine).toStdString() << " / "
                                        << engine->statusLine(SessionEngine::NetworkLine).toStdString();
    }
    int serverPort() const { return engine->socket(0)->localPort(); }
    // The line settings the serial port holds.
    QString portSettings() const { return qobject_cast<TtySerialPort *>(engine->serialPort())->settings(); }

    // Connects a test client to the server session and waits until the
    // session has accepted it.
    std::unique_ptr<QTcpSocket> connectClient(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
    {
        auto client = std::make_unique<QTcpSocket>();
        const int before = engine->record().ClientCount;
        client->connectToHost(address, quint16(serverPort()));
        EXPECT_TRUE(waitUntil([&] { return engine->record().ClientCount > before; }));
        EXPECT_TRUE(waitUntil([&] { return client->state() == QAbstractSocket::ConnectedState; }));
        return client;
    }

    // Random bytes both ways at once, a different amount each way: each
    // side must get the other's bytes whole and in order.
    void expectBothWaysAtOnce(QTcpSocket &peer, int size)
    {
        const QByteArray toNetwork = randomBytes(size);
        const QByteArray toSerial = randomBytes(size + 1);
        peer.write(toSerial);
        ASSERT_TRUE(pty.write(toNetwork));
        EXPECT_TRUE(readFromDevice(peer, toNetwork.size()) == toNetwork);
        EXPECT_TRUE(pty.read(toSerial.size(), 30000) == toSerial) << qPrintable(engine->statusLine(SessionEngine::ComLine));
    }

    // The datagrams that reach the peer until they hold the bytes or the time is up.
    static QList<QByteArray> receiveDatagrams(QUdpSocket &peer, int totalBytes)
    {
        QList<QByteArray> datagrams;
        qsizetype received = 0;
        waitUntil([&] {
            while (peer.hasPendingDatagrams()) {
                datagrams << peer.receiveDatagram().data();
                received += datagrams.last().size();
            }
            return received >= totalBytes;
        });
        return datagrams;
    }

    static int freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // The error log's lines, without their CR LF ends.
    QStringList logLines() const
    {
        QFile log(folder.filePath(QStringLiteral("errorlog.txt")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
                                             : QStringList();
    }

    ProgramFolderScope folder;
    PtyPair pty;
    std::unique_ptr<SessionEngine> engine;
};
