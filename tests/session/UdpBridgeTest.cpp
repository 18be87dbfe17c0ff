#include "BridgeFixture.h"

namespace {

// The peer sends from an ephemeral port, as ordinary UDP clients do.
class UdpBridgeTest : public BridgeTest
{
protected:
    void activateUdpServer()
    {
        const int port = freePort();
        ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
        engine->settings().UseUDP = 1;
        engine->settings().TCPOption = 1;
        engine->settings().PortNumber = QString::number(port);
        engine->Command1_Click();
        ASSERT_TRUE(engine->isActive());
        EXPECT_EQ(engine->statusLine(SessionEngine::NetworkLine), QStringLiteral("TCP/IP Status: Listening..."));
        // The session answers whoever sent last, at the port it came from.
        peer.writeDatagram("hello", QHostAddress::LocalHost, quint16(port));
        ASSERT_EQ(pty.read(5), QByteArray("hello"));
    }

    QUdpSocket peer;
};

// Datagrams of every size reaching the serial side are checked against the
// running program in UdpE2e.
TEST_F(UdpBridgeTest, ImmediateModeSendsWhatArrivedAndPacketModeCutsAtPacketSize)
{
    // RFC 2217 is Telnet over TCP: a UDP session asking for it does not start.
    engine->record().options.Rfc2217 = 1;
    engine->settings().UseUDP = 1;
    engine->Command1_Click();
    EXPECT_FALSE(engine->isActive());
    EXPECT_EQ(engine->statusLine(SessionEngine::NetworkLine),
              QStringLiteral("TCP/IP Status: Error - RFC 2217 needs TCP, not UDP"));
    engine->record().options.Rfc2217 = 0;

    activateUdpServer();
    ASSERT_TRUE(pty.write("one block"));
    const QList<QByteArray> datagrams = receiveDatagrams(peer, 9);
    ASSERT_FALSE(datagrams.isEmpty());
    EXPECT_EQ(datagrams.join(), QByteArray("one block"));

    // Packet mode: cut at the packet size, the rest flushed after the time-out.
    engine->settings().WaitForCr = 1;
    engine->settings().TimeoutValue = QStringLiteral("150");
    const QByteArray data = randomBytes(4500);
    ASSERT_TRUE(pty.write(data));
    const QList<QByteArray> packets = receiveDatagrams(peer, 4500);
    EXPECT_TRUE(packets.join() == data);
    ASSERT_EQ(packets.size(), 3);
    EXPECT_EQ(packets[0].size(), 2000);
    EXPECT_EQ(packets[1].size(), 2000);
    EXPECT_EQ(engine->myBuffer().count(), 0);
}

TEST_F(UdpBridgeTest, SendThatFailsIsShownAndLogged)
{
    GlobalOptions::global().LogErrors = 1;
    GlobalOptions::global().PacketSize = 70000; // more than one datagram carries
    engine->settings().WaitForCr = 1;
    engine->settings().TimeoutValue = QStringLiteral("100000");
    engine->settings().BufferSize = 6; // 131072 bytes
    activateUdpServer();
    ASSERT_TRUE(pty.write(randomBytes(70000)));
    const QString failure = QStringLiteral("TCP/IP Status: Error - Datagram too large");
    EXPECT_TRUE(waitUntil([&] { return engine->statusLine(SessionEngine::NetworkLine).startsWith(failure); }))
        << engine->statusLine(SessionEngine::NetworkLine).toStdString();
    EXPECT_TRUE(logLines().join(u'\n').contains(failure));
}

} // namespace
