// The network side beyond IPv4 loopback: the dual-stack wildcard, IPv6
// literals both as server and as client, UDP over IPv6, and a local address
// that arrives after the session was activated.
#include "BridgeFixture.h"

#include "support/NetworkNamespace.h"

namespace {

class NetworkSideTest : public BridgeTest
{
protected:
    // Sets LocalIP before activateServer so that this activation listens on the given address. To
    // move a running server, first deactivate it with Command1_Click and then call this again, as
    // the first test does.
    void activateServerOn(const QString &localAddress)
    {
        engine->settings().LocalIP = localAddress;
        activateServer();
    }
    // Reads the network status line, which the tests compare with exact texts such as "TCP/IP
    // Status: Listening...".
    QString networkLine() const { return engine->statusLine(SessionEngine::NetworkLine); }
};

TEST_F(NetworkSideTest, DualStackServerTakesIPv4AndIPv6ClientsAtOnceAndTheIPv4WildcardOnlyIPv4)
{
    // With "::" a single listener accepts both the IPv4 and the IPv6 loopback client connected
    // below.
    activateServerOn(QStringLiteral("::"));
    auto ipv4 = connectClient(QHostAddress(QHostAddress::LocalHost));
    auto ipv6 = connectClient(QHostAddress(QHostAddress::LocalHostIPv6));
    // IPv4 clients arrive as mapped addresses and are shown plain.
    EXPECT_EQ(engine->connectedClientAddresses(), (QStringList { QStringLiteral("127.0.0.1"), QStringLiteral("::1") }));

    // The 256 bytes go out whole to both clients and come back in two halves of 128, one from each
    // client. The first pty read must finish before the second client writes, so the pty sees the
    // halves in order.
    const QByteArray bytes = everyByteValue();
    ASSERT_TRUE(pty.write(bytes));
    EXPECT_EQ(readFromDevice(*ipv4, 256), bytes);
    EXPECT_EQ(readFromDevice(*ipv6, 256), bytes);
    ipv4->write(bytes.left(128));
    ASSERT_EQ(pty.read(128), bytes.left(128));
    ipv6->write(bytes.mid(128));
    EXPECT_EQ(pty.read(128), bytes.mid(128));

    // Command1_Click toggles the session. Here it deactivates the dual-stack server; in the next
    // test it activates a client session, and in the last test it closes an active one.
    engine->Command1_Click();
    activateServerOn(QStringLiteral("0.0.0.0"));
    ipv4 = connectClient();
    // On the IPv4 wildcard, a connection to ::1 on the same port is refused. The socket falls back
    // to UnconnectedState and ClientCount stays at 1, the IPv4 client just connected.
    QTcpSocket refused;
    refused.connectToHost(QHostAddress(QHostAddress::LocalHostIPv6), quint16(serverPort()));
    EXPECT_TRUE(waitUntil([&] { return refused.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(engine->record().ClientCount, 1);
}

TEST_F(NetworkSideTest, ClientSessionReachesAnIPv6ServerGivenInBrackets)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHostIPv6, 0));
    // The bracketed literal names ::1. The session, started by Command1_Click, connects to the
    // test's own server on its ephemeral port.
    engine->settings().IPAddress = QStringLiteral("[::1]");
    engine->settings().PortNumber = QString::number(server.serverPort());
    engine->Command1_Click();
    // The test's QTcpServer plays the remote end; the socket it accepts is the session as seen
    // from outside.
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    ASSERT_TRUE(waitUntil([&] { return networkLine() == QStringLiteral("TCP/IP Status: Connected"); }));

    const QByteArray bytes = everyByteValue();
    peer->write(bytes);
    EXPECT_EQ(pty.read(256), bytes);
    ASSERT_TRUE(pty.write(bytes));
    EXPECT_EQ(readFromDevice(*peer, 256), bytes);
}

TEST_F(NetworkSideTest, UdpServerOnIPv6AnswersItsSender)
{
    QUdpSocket peer;
    // The peer binds to ::1 first, so it has a fixed sender address for the session to answer.
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHostIPv6, 0));
    engine->settings().UseUDP = 1;
    activateServerOn(QStringLiteral("::1"));
    const QByteArray bytes = everyByteValue();
    // This datagram is the first the session hears from the peer. The reply to the pty write below
    // must go back to the address it came from.
    peer.writeDatagram(bytes, QHostAddress::LocalHostIPv6, quint16(serverPort()));
    ASSERT_EQ(pty.read(256), bytes);
    ASSERT_TRUE(pty.write(bytes));
    // Joining the datagrams makes the check hold however the 256 bytes are split.
    EXPECT_EQ(receiveDatagrams(peer, 256).join(), bytes);
}

TEST_F(NetworkSideTest, ServerWaitsForItsAddressAndFollowsIt)
{
    // The ip commands below add and delete an address; this scope keeps them inside a namespace of
    // the test's own.
    ENTER_OWN_NAMESPACE(scope);
    // An address from the documentation range that no interface has until the test adds it.
    const QString address = QStringLiteral("192.0.2.7");
    activateServerOn(address);
    EXPECT_EQ(networkLine(), QStringLiteral("TCP/IP Status: Waiting for address 192.0.2.7"));
    EXPECT_TRUE(engine->isActive());
    // While waiting, the session stays active but its timer stops, so no periodic ticks run.
    EXPECT_TRUE(waitUntil([&] { return !engine->isTicking(); })) << "waiting costs no wake-ups";

    // Adding the address as /32 on lo lets the waiting server start listening without a new
    // activation.
    ASSERT_TRUE(NetworkNamespaceScope::ip({ QStringLiteral("addr"), QStringLiteral("add"),
                                            address + QStringLiteral("/32"), QStringLiteral("dev"), QStringLiteral("lo") }));
    ASSERT_TRUE(waitUntil([&] { return networkLine() == QStringLiteral("TCP/IP Status: Listening..."); }));
    auto client = connectClient(QHostAddress(address));
    ASSERT_TRUE(pty.write("up"));
    EXPECT_EQ(readFromDevice(*client, 2), QByteArray("up"));

    // Deleting the address sends the session back to waiting while it stays active; only
    // Command1_Click then closes it.
    ASSERT_TRUE(NetworkNamespaceScope::ip({ QStringLiteral("addr"), QStringLiteral("del"),
                                            address + QStringLiteral("/32"), QStringLiteral("dev"), QStringLiteral("lo") }));
    EXPECT_TRUE(waitUntil([&] {
        return networkLine() == QStringLiteral("TCP/IP Status: Waiting for address 192.0.2.7");
    }));
    EXPECT_TRUE(engine->isActive());
    engine->Command1_Click();
    EXPECT_EQ(networkLine(), QStringLiteral("TCP/IP Status: Closed"));
}

} // namespace
