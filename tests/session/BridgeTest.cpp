#include "BridgeFixture.h"

#include "config/ConfigurationFile.h"
#include "support/FdIo.h"
#include "support/ProcessProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Closes with a reset, so the session sees the client gone at once (a FIN
// alone may be only a half-close).
void resetClient(QTcpSocket &client)
{
    const linger abortive { 1, 0 };
    setsockopt(int(client.socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    client.abort();
}

// Carrying data both ways at once is checked against the running program
// in IntegrityE2e, the exact log line in ErrorLogLine.
TEST_F(BridgeTest, ServerSessionLogsItsStatusAndHoldsBackASlowSerialSide)
{
    GlobalOptions::global().LogErrors = 1;
    activateServer();
    // Each change is one log line; the role and port are those in force when
    // the line is written, so the last one shows the listening server.
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Velloca Error: COM Status: Open, "))) << lines.first().toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Velloca Error: TCP/IP Status: Listening..., ")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("Server Mode, Local Port: %1").arg(serverPort())));
    EXPECT_EQ(engine->statusLine(SessionEngine::ComLine), QStringLiteral("COM Status: Open"));
    EXPECT_EQ(engine->statusLine(SessionEngine::NetworkLine), QStringLiteral("TCP/IP Status: Listening..."));
    EXPECT_EQ(engine->caption(), QStringLiteral("COM7 - RS232 to TCP/IP"));
    EXPECT_TRUE(engine->settingsLocked());
    auto client = connectClient();
    EXPECT_EQ(engine->statusLine(SessionEngine::NetworkLine), QStringLiteral("TCP/IP Status: Connected (1)"));

    // Nobody reads the serial side for a while: the data must wait in the
    // socket, not be dropped when the session's buffers are full.
    const QByteArray payload = randomBytes(4 << 20);
    client->write(payload);
    ASSERT_TRUE(waitUntil([&] { return engine->serialOutBuffer().count() == engine->serialOutBuffer().capacity(); }));
    QTest::qWait(500);
    EXPECT_TRUE(pty.read(payload.size(), 60000) == payload);

    engine->Command1_Click();
    EXPECT_FALSE(engine->isActive());
    EXPECT_EQ(engine->statusLine(SessionEngine::ComLine), QStringLiteral("COM Status: Closed"));
    EXPECT_EQ(engine->statusLine(SessionEngine::NetworkLine), QStringLiteral("TCP/IP Status: Closed"));
    EXPECT_EQ(engine->activateCaption(), QStringLiteral("Activate"));
    EXPECT_FALSE(engine->settingsLocked());
    EXPECT_EQ(engine->record().ClientCount, 0);
    EXPECT_TRUE(waitUntil([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(BridgeTest, FirstClientOnlyFollowsTheLowestIndexAfterReuse)
{
    engine->record().options.ServerSerialOptions = 2;
    engine->record().options.ServerTCPOptions = 2;
    activateServer();
    auto first = connectClient();  // index 1
    auto second = connectClient(); // index 2
    EXPECT_EQ(engine->statusLine(SessionEngine::NetworkLine), QStringLiteral("TCP/IP Status: Connected (2)"));

    ASSERT_TRUE(pty.write("to first"));
    EXPECT_EQ(readFromDevice(*first, 8), QByteArray("to first"));
    second->write("dropped");
    first->write("written");
    EXPECT_EQ(pty.read(7), QByteArray("written"));

    resetClient(*first);
    ASSERT_TRUE(waitUntil([&] { return engine->record().ClientCount == 1; }));
    auto third = connectClient(); // reuses index 1
    EXPECT_EQ(engine->record().MaxSocketIndex, 2);
    ASSERT_TRUE(pty.write("to newest"));
    EXPECT_EQ(readFromDevice(*third, 9), QByteArray("to newest"));
    EXPECT_TRUE(second->readAll().isEmpty());
}

// Data with no taker, or one told to ignore it, is thrown away on purpose
// and counted so; only "buffer data" keeps serial bytes for a later client.
TEST_F(BridgeTest, DataWithoutATakerOrForAnIgnoringOneIsDiscardedAndCountedUnlessBuffered)
{
    activateServer();
    ASSERT_TRUE(pty.write("lost"));
    ASSERT_TRUE(waitUntil([&] { return engine->traffic().discarded == 4; })) << engine->traffic().discarded;
    engine->Command1_Click();

    engine->record().options.ServerSerialOptions = 1;
    engine->record().options.ServerTCPOptions = 1;
    activateServer();
    EXPECT_EQ(engine->traffic().discarded, 0u) << "counted until the next activation";
    auto client = connectClient();
    client->write("never reaches the serial side");
    ASSERT_TRUE(pty.write("never reaches the network"));
    ASSERT_TRUE(waitUntil([&] { return engine->traffic().discarded == 29 + 25; })) << engine->traffic().discarded;
    EXPECT_EQ(engine->traffic().serialToNetwork, 0u);
    EXPECT_EQ(engine->traffic().networkToSerial, 0u);
    EXPECT_EQ(engine->serialOutBuffer().count(), 0);
    EXPECT_EQ(engine->myBuffer().count(), 0);
    EXPECT_TRUE(pty.read(1, 300).isEmpty());
    EXPECT_TRUE(client->readAll().isEmpty());
    engine->Command1_Click();

    engine->record().options.ServerSerialOptions = 0;
    engine->record().options.ServerTCPOptions = 0;
    engine->settings().BufferSerialData = 1;
    activateServer();
    ASSERT_TRUE(pty.write("kept for later"));
    ASSERT_TRUE(waitUntil([&] { return engine->myBuffer().count() == 14; }));
    client = connectClient();
    EXPECT_EQ(readFromDevice(*client, 14), QByteArray("kept for later"));
}

TEST_F(BridgeTest, SingleClientServerKeepsTheSecondClientOutUntilTheFirstStopsSending)
{
    engine->record().options.AllowMultiConnect = 0;
    activateServer();
    auto first = connectClient();
    QTcpSocket second;
    second.connectToHost(QStringLiteral("127.0.0.1"), quint16(serverPort()));
    // The request is closed at once by the socket layer, not left waiting.
    EXPECT_TRUE(waitUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(engine->record().ClientCount, 1);
    ASSERT_TRUE(pty.write("only one"));
    EXPECT_EQ(readFromDevice(*first, 8), QByteArray("only one"));

    // A client that has stopped sending makes way for the next one.
    ::shutdown(int(first->socketDescriptor()), SHUT_WR);
    ASSERT_TRUE(waitUntil([&] { return engine->socket(1)->isHalfClosed(); }));
    QTcpSocket third;
    third.connectToHost(QStringLiteral("127.0.0.1"), quint16(serverPort()));
    EXPECT_TRUE(waitUntil([&] { return first->state() == QAbstractSocket::UnconnectedState; }));
    ASSERT_TRUE(pty.write("next one"));
    EXPECT_EQ(readFromDevice(third, 8), QByteArray("next one"));
    EXPECT_EQ(engine->record().ClientCount, 1);
}

TEST_F(BridgeTest, ClientSessionReconnectsAfterTheServerComesBackAndCarriesOneMiBBothWays)
{
    GlobalOptions::global().LogErrors = 1;
    const int port = freePort();
    engine->settings().PortNumber = QString::number(port);
    engine->Command1_Click();
    ASSERT_TRUE(engine->isActive());
    // Nothing listens: the refusal closes the socket and starts the retry timer.
    ASSERT_TRUE(waitUntil([&] { return engine->isReconnecting(); }));
    EXPECT_EQ(engine->statusLine(SessionEngine::NetworkLine), QStringLiteral("TCP/IP Status: Closed"));
    // Refused again 5 s later, not sooner, and no attempt keeps a descriptor.
    const auto descriptors = [] { return openDescriptorCount(QCoreApplication::applicationPid()); };
    const auto attempts = [&] { return logLines().filter(QStringLiteral("TCP/IP Status: Connecting...")).size(); };
    const int descriptorsAfterFirst = descriptors();
    const qsizetype firstAttempts = attempts();
    QElapsedTimer sinceRefusal;
    sinceRefusal.start();
    ASSERT_TRUE(waitUntil([&] { return attempts() > firstAttempts && engine->isReconnecting(); }, 8000));
    EXPECT_GE(sinceRefusal.elapsed(), 4500);
    EXPECT_EQ(attempts(), firstAttempts + 1);
    EXPECT_TRUE(waitUntil([&] { return descriptors() <= descriptorsAfterFirst; }, 2000))
        << descriptors() << " descriptors open, " << descriptorsAfterFirst << " after the first refusal";

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, quint16(port)));
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }, 7000)) << "one retry every 5 s";
    ASSERT_TRUE(waitUntil([&] { return !engine->isReconnecting(); }));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    ASSERT_TRUE(waitUntil([&] { return logLines().last().contains(QStringLiteral("Status: Connected,")); }));
    EXPECT_TRUE(logLines().last().endsWith(
        QStringLiteral(", Velloca IP Address: 127.0.0.1, Client Mode, Remote Host: 127.0.0.1, RemotePort: %1").arg(port)));

    expectBothWaysAtOnce(*peer, 1 << 20);

    // The server goes away again: the session retries until it is back.
    peer->abort();
    ASSERT_TRUE(waitUntil([&] { return engine->isReconnecting(); }));
    engine->ConnectAttempt();
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    ASSERT_TRUE(waitUntil([&] {
        return engine->statusLine(SessionEngine::NetworkLine) == QStringLiteral("TCP/IP Status: Connected");
    }));
}

TEST_F(BridgeTest, ClientFacingAResettingServerTriesOnceEveryFiveSecondsAndLogsEachAttempt)
{
    GlobalOptions::global().LogErrors = 1;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int accepts = 0;
    auto resetWaiting = [&] {
        for (; server.hasPendingConnections(); ++accepts) {
            std::unique_ptr<QTcpSocket> client(server.nextPendingConnection());
            resetClient(*client);
        }
        return accepts >= 2;
    };
    engine->settings().PortNumber = QString::number(server.serverPort());
    engine->Command1_Click();
    // Reset before the session has seen its connection complete: the wait
    // runs no event loop.
    ASSERT_TRUE(server.waitForNewConnection(5000));
    resetWaiting();
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    EXPECT_TRUE(waitUntil(resetWaiting, 8000));
    EXPECT_GE(sinceFirst.elapsed(), 4500) << "attempt " << accepts << " came early";
    EXPECT_EQ(logLines().filter(QStringLiteral("TCP/IP Status: Connecting...")).size(), accepts);
}

TEST_F(BridgeTest, ActivationRefusalsTouchNothing)
{
    engine->settings().IPAddress.clear();
    engine->Command1_Click();
    EXPECT_EQ(engine->statusLine(SessionEngine::NetworkLine), QStringLiteral("TCP/IP Status: Error - Invalid IP Address"));
    EXPECT_FALSE(engine->isActive());
    // A server has no remote host: its hidden field does not matter.
    activateServer();
    engine->Command1_Click();
    engine->settings().TCPOption = 0;

    engine->settings().IPAddress = QStringLiteral("127.0.0.1");
    for (const char *bad : { "65536", "-1" }) {
        engine->settings().PortNumber = QString::fromLatin1(bad);
        engine->Command1_Click();
        EXPECT_EQ(engine->statusLine(SessionEngine::NetworkLine),
                  QStringLiteral("TCP/IP Status: Error - Invalid Port Number")) << bad;
        EXPECT_FALSE(engine->isActive());
    }
    // The highest port is still a port.
    engine->settings().PortNumber = QStringLiteral("65535");
    engine->Command1_Click();
    EXPECT_TRUE(engine->isActive()) << qPrintable(engine->statusLine(SessionEngine::NetworkLine));
    engine->Command1_Click();

    engine->settings().PortNumber = QStringLiteral("1000");
    engine->settings().Connector = 0;
    engine->Command1_Click();
    EXPECT_EQ(engine->caption(), QStringLiteral("New - RS232 to TCP/IP"));
    EXPECT_EQ(engine->statusLine(SessionEngine::ComLine), QStringLiteral("COM Status:"));
    EXPECT_EQ(engine->statusLine(SessionEngine::NetworkLine), QStringLiteral("TCP/IP Status:"));
    EXPECT_FALSE(engine->isActive());

    // Typed text that names no connector creates nothing.
    engine->settings().Connector = -1;
    engine->settings().ConnectorText = QStringLiteral("my port");
    engine->settings().CreateVirtualPort = 1;
    engine->Command1_Click();
    EXPECT_EQ(engine->statusLine(SessionEngine::ComLine),
              QStringLiteral("COM Status: Error - Port not available (\"my port\" names no connector)"));
    EXPECT_FALSE(engine->isActive());
    engine->settings().CreateVirtualPort = 0;

    // A device that does not exist, with the session told not to wait for
    // it: the reason is on the COM line.
    engine->record().options.ReopenDevice = 0;
    engine->settings().Connector = 9;
    const QString device = folder.filePath(QStringLiteral("ttyUSB9"));
    PortMap::global().setDevice(9, device);
    engine->Command1_Click();
    EXPECT_EQ(engine->statusLine(SessionEngine::ComLine),
              QStringLiteral("COM Status: Error - Port not available (%1 does not exist)").arg(device));
    EXPECT_FALSE(engine->isActive());

    // A port already in use by another server closes the serial side again.
    QTcpServer occupier;
    ASSERT_TRUE(occupier.listen(QHostAddress::LocalHost, 0));
    engine->settings().Connector = kCom;
    engine->settings().TCPOption = 1;
    engine->settings().PortNumber = QString::number(occupier.serverPort());
    engine->Command1_Click();
    EXPECT_FALSE(engine->isActive());
    EXPECT_TRUE(engine->statusLine(SessionEngine::NetworkLine).startsWith(QStringLiteral("TCP/IP Status: Error - ")));
    EXPECT_EQ(engine->statusLine(SessionEngine::ComLine), QStringLiteral("COM Status: Closed"));
}

// What the bridge does when the adapter comes back, or when told not to
// wait for it, is checked against the running program in DeviceLossE2e.
TEST_F(BridgeTest, UnpluggedAdapterIsWaitedForByASessionThatStaysActiveAndIdle)
{
    // COM7 behind a link, the way /dev/serial/by-id names an adapter.
    const QString link = folder.filePath(QStringLiteral("usb-adapter"));
    ASSERT_TRUE(QFile::link(pty.slavePath(), link));
    PortMap::global().setDevice(kCom, link);
    activateServer();

    ASSERT_TRUE(QFile::remove(link));
    pty.closeMaster();
    const QString waiting = QStringLiteral("COM Status: Waiting for device (%1)").arg(link);
    ASSERT_TRUE(waitUntil([&] { return engine->statusLine(SessionEngine::ComLine) == waiting; }));
    EXPECT_EQ(engine->activity(), SessionEngine::Activity::Waiting);
    EXPECT_EQ(engine->activateCaption(), QStringLiteral("De-Activate"));
    EXPECT_EQ(engine->currentConfiguration().AutoActivate, 1);
    EXPECT_TRUE(waitUntil([&] { return !engine->isTicking(); }));
}

// Writes to the pty master until the kernel refuses more for a while, i.e.
// the session has stopped reading the serial side.
qsizetype writeUntilHeldBack(PtyPair &pty, const QByteArray &data, qsizetype from)
{
    int refusals = 0;
    while (from < data.size() && refusals < 100) {
        const ssize_t n = ::write(pty.masterFd(), data.constData() + from, size_t(qMin<qsizetype>(4096, data.size() - from)));
        if (n > 0) {
            from += n;
            refusals = 0;
        } else {
            ++refusals;
            QTest::qWait(5);
        }
    }
    return from;
}

TEST_F(BridgeTest, PeerThatDoesNotReadHoldsTheSerialSideBackWithoutLoss)
{
    activateServer();
    // A plain socket with a small fixed receive window, so that neither the
    // kernel nor a client library soaks up the stream while it is not read.
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    const int window = 4096;
    setsockopt(client, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(serverPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    fcntl(client, F_SETFL, O_NONBLOCK);
    ASSERT_TRUE(waitUntil([&] { return engine->record().ClientCount == 1; }));

    // More than the kernel's send buffer can take (tcp_wmem tops out at 4 MiB).
    const QByteArray payload = randomBytes(8 << 20);
    const qsizetype written = writeUntilHeldBack(pty, payload, 0);
    ASSERT_LT(written, payload.size()) << "the serial side was never held back";
    // What waits inside the program stays within the session's buffers.
    const qint64 capacity = engine->myBuffer().capacity();
    EXPECT_LE(engine->socket(1)->bytesToWrite(), 2 * capacity);
    EXPECT_LE(engine->myBuffer().count(), capacity);

    QByteArray received;
    qsizetype sent = written;
    char chunk[65536];
    // The test's peer is a raw socket the event loop does not watch, so it
    // is pumped by hand: read what came, feed the pty, let the program run.
    QDeadlineTimer deadline(60000);
    while (received.size() < payload.size() && !deadline.hasExpired()) {
        for (ssize_t n; (n = ::read(client, chunk, sizeof chunk)) > 0;)
            received.append(chunk, n);
        if (sent < payload.size()) {
            const ssize_t n = ::write(pty.masterFd(), payload.constData() + sent, size_t(qMin<qsizetype>(65536, payload.size() - sent)));
            if (n > 0)
                sent += n;
        }
        QCoreApplication::processEvents();
        pollfd readable { client, POLLIN, 0 };
        ::poll(&readable, 1, 1);
    }
    ASSERT_EQ(received.size(), payload.size());
    EXPECT_TRUE(received == payload);
    ::close(client);
}

// A client session on a virtual port: the port is made at activation and
// removed at deactivation, and the session connects only while an
// application holds the port open. A file in the way of the port keeps the
// session off: VirtualPortLinkE2e.
TEST_F(BridgeTest, VirtualPortClientConnectsOnlyWhileAnApplicationHoldsThePortAndThePortLivesWithTheSession)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    engine->settings().CreateVirtualPort = 1;
    engine->settings().Connector = 5;
    engine->settings().ConnectorText = QStringLiteral("COM5");
    engine->settings().PortNumber = QString::number(server.serverPort());
    engine->Command1_Click();
    ASSERT_TRUE(engine->isActive());
    EXPECT_EQ(engine->statusLine(SessionEngine::ComLine), QStringLiteral("Virtual Port COM5 created"));
    const QString link = folder.filePath(QStringLiteral("ports/COM5"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // Not yet connected, and the network line is left as it was.
    EXPECT_FALSE(waitUntil([&] { return server.hasPendingConnections(); }, 300));
    EXPECT_EQ(engine->statusLine(SessionEngine::NetworkLine), QStringLiteral("TCP/IP Status:"));

    // Each time an application opens the port, the session connects; each
    // close ends the connection without a reconnect.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round == 1 ? "first open" : "open again after closing");
        const int application = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(application, 0);
        ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        ASSERT_TRUE(waitUntil([&] {
            return engine->statusLine(SessionEngine::NetworkLine) == QStringLiteral("TCP/IP Status: Connected");
        }));

        // The port is raw: every byte value passes unchanged both ways.
        const QByteArray values = everyByteValue().repeated(4);
        ASSERT_TRUE(writeToFd(application, values));
        EXPECT_EQ(readFromDevice(*peer, values.size()), values);
        peer->write(values);
        EXPECT_EQ(readFromFd(application, int(values.size())), values);

        ::close(application);
        ASSERT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(engine->statusLine(SessionEngine::NetworkLine), QStringLiteral("TCP/IP Status: Closed"));
        EXPECT_FALSE(engine->isReconnecting()) << "a closed port is no reason to reconnect";
    }

    engine->Command1_Click();
    EXPECT_FALSE(engine->isActive());
    EXPECT_EQ(engine->statusLine(SessionEngine::ComLine), QStringLiteral("Virtual port closed"));
    EXPECT_FALSE(QFileInfo::exists(link));
}

TEST_F(BridgeTest, IdleSessionRestsItsTimerAndWakesForTraffic)
{
    activateServer();
    auto client = connectClient();
    ASSERT_TRUE(waitUntil([&] { return !engine->isTicking(); })) << "an idle session keeps ticking";

    // Traffic that passes straight through needs no ticks while nobody
    // shows the lamps (the headless program)...
    ASSERT_TRUE(pty.write("ping"));
    EXPECT_EQ(readFromDevice(*client, 4), QByteArray("ping"));
    client->write("pong");
    EXPECT_EQ(pty.read(4), QByteArray("pong"));
    EXPECT_FALSE(engine->isTicking());
    // ...while a window shows them, traffic lights them and the ticks put them out.
    bool lit = false;
    QObject::connect(engine.get(), &SessionEngine::lampChanged, engine.get(), [&](int, bool on) { lit = lit || on; });
    ASSERT_TRUE(pty.write("ping"));
    EXPECT_EQ(readFromDevice(*client, 4), QByteArray("ping"));
    EXPECT_TRUE(waitUntil([&] { return lit && !engine->lampLit(0) && !engine->lampLit(1); }));
    EXPECT_TRUE(waitUntil([&] { return !engine->isTicking(); }));

    // Held data waits for its time-out flush, which needs the ticks.
    engine->settings().WaitForCr = 1;
    ASSERT_TRUE(pty.write("held"));
    EXPECT_EQ(readFromDevice(*client, 4), QByteArray("held"));

    // The watchdog needs them too while it is on.
    GlobalOptions::global().PingEnabled = 1;
    engine->wakeTicks();
    EXPECT_FALSE(waitUntil([&] { return !engine->isTicking(); }, 200)) << "it went to rest with the watchdog on";
}

} // namespace
