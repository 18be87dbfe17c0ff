/*
 * Checks the ping watchdog of a server session by swapping the platform's ping for a function that
 * records each address and timeout and later reports nextStatus through a queued call. Ticks are
 * driven by calling Timer2_Tick directly. record().PingTicks counts ticks, and when the count
 * reaches pingPeriodTicks for the frequency setting, each client is pinged. Status 0 keeps the
 * clients; status 11010 drops them and writes a log line. Data from a client restarts the count,
 * and disabling pings freezes it. The last test pings loopback peers of both families for real.
 */
#include "BridgeFixture.h"

namespace {

// The session's pings go to a stand-in that answers as the test says: a
// peer that holds a TCP connection open yet ignores echo requests cannot be
// made on loopback.
class PingWatchdogTest : public BridgeTest
{
protected:
    PingWatchdogTest()
    {
        SessionPlatform platform = SessionPlatform::real(folder.filePath(QStringLiteral("ports")));
        platform.pingRemoteHost = [this](const QString &address, int timeoutMs, QObject *context,
                                         std::function<void(int)> done) {
            pinged << address;
            timeouts << timeoutMs;
            // The call is queued, so done runs only after Timer2_Tick returns and the event loop
            // turns, like a real echo reply. nextStatus is read at that moment, which lets a test
            // choose the result before ticking.
            QMetaObject::invokeMethod(context, [this, done] { done(nextStatus); }, Qt::QueuedConnection);
        };
        useEngine(platform);
        GlobalOptions::global().PingEnabled = 1;
        GlobalOptions::global().PingFrequency = 0; // every 9 ticks
        GlobalOptions::global().PingTimeout = 9;   // 1000 ms
        GlobalOptions::global().LogErrors = 1;
    }

    // Ticks by hand without running the event loop, so the session's own
    // timer adds none in between.
    void tick(int count)
    {
        for (int i = 0; i < count; ++i)
            engine->Timer2_Tick();
    }

    QStringList pinged;
    QList<int> timeouts;
    int nextStatus = 0;
};

TEST_F(PingWatchdogTest, PeriodsFollowTheFrequencyList)
{
    // The periods grow unevenly, 9, 18, 182 and 1092 ticks, so each frequency index is checked
    // against its own value.
    EXPECT_EQ(SessionEngine::pingPeriodTicks(0), 9);
    EXPECT_EQ(SessionEngine::pingPeriodTicks(1), 18);
    EXPECT_EQ(SessionEngine::pingPeriodTicks(3), 182);
    EXPECT_EQ(SessionEngine::pingPeriodTicks(13), 1092);
}

TEST_F(PingWatchdogTest, AnsweringPeersStayAndSilentOnesAreDroppedWithALogLine)
{
    activateServer();
    auto first = connectClient();
    auto second = connectClient();
    // Starting from 0, eight ticks stay below the 9-tick period. The ninth pings each of the two
    // clients once, both seen as 127.0.0.1.
    engine->record().PingTicks = 0;
    tick(8);
    EXPECT_TRUE(pinged.isEmpty()) << "not before the period is over";
    tick(1);
    EXPECT_EQ(pinged, (QStringList { "127.0.0.1", "127.0.0.1" }));
    EXPECT_EQ(timeouts.first(), 1000);
    EXPECT_EQ(engine->record().ClientCount, 2);

    // The answers arrive through the queued call, so the event loop has to run before the outcome
    // can be judged.
    ASSERT_TRUE(waitUntil([&] { return engine->pingsInFlight() == 0; }));
    EXPECT_EQ(engine->record().ClientCount, 2) << "answered pings change nothing";

    // Both clients now get 11010: both are dropped, first is disconnected, the log line names the
    // result, and the server goes back to listening.
    nextStatus = 11010;
    engine->record().PingTicks = 0;
    tick(9);
    ASSERT_TRUE(waitUntil([&] { return engine->record().ClientCount == 0; }));
    EXPECT_TRUE(waitUntil([&] { return first->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(logLines().join(u'\n').contains(QStringLiteral("Velloca Error: Ping Failed - Ping Result = 11010   [IP Request Timed Out], ")));
    EXPECT_EQ(engine->statusLine(SessionEngine::NetworkLine), QStringLiteral("TCP/IP Status: Listening..."));
}

TEST_F(PingWatchdogTest, BusyOrDisabledSessionsAreNeverPinged)
{
    activateServer();
    auto client = connectClient();
    // Data from the peer restarts the count every time.
    for (int round = 0; round < 8; ++round) {
        tick(2);
        client->write("alive");
        ASSERT_EQ(pty.read(5), QByteArray("alive"));
    }
    EXPECT_TRUE(pinged.isEmpty());

    GlobalOptions::global().PingEnabled = 0;
    const int ticksBefore = engine->record().PingTicks;
    tick(30);
    EXPECT_TRUE(pinged.isEmpty());
    EXPECT_EQ(engine->record().PingTicks, ticksBefore) << "the count stands still while disabled";
}

TEST_F(PingWatchdogTest, RealPingsOfLoopbackPeersOnBothFamiliesKeepTheirConnections)
{
    // The real echo against 127.0.0.1 and ::1 (ICMPv6).
    useEngine(SessionPlatform::real(folder.filePath(QStringLiteral("ports"))));
    // With the wildcard "::", one server holds an IPv4 and an IPv6 loopback client, so both echo
    // families are exercised.
    engine->settings().LocalIP = QStringLiteral("::");
    activateServer();
    auto ipv4 = connectClient();
    auto ipv6 = connectClient(QHostAddress(QHostAddress::LocalHostIPv6));
    engine->record().PingTicks = 0;
    tick(9);
    ASSERT_EQ(engine->pingsInFlight(), 2);
    // Real echoes take real time, so the wait allows 5000 ms.
    ASSERT_TRUE(waitUntil([&] { return engine->pingsInFlight() == 0; }, 5000));
    EXPECT_EQ(engine->record().ClientCount, 2);
    EXPECT_EQ(ipv4->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(ipv6->state(), QAbstractSocket::ConnectedState);
}

} // namespace
