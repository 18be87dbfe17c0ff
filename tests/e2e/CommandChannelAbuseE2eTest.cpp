// Misbehaving command-channel clients against the running program: it stays
// up, stays small and still answers everyone who asks properly, in order.
#include "CommandClient.h"
#include "PtyServerRun.h"

#include "support/ProcessProbe.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace e2e;

namespace {

// Taken by an inactive session, and refused for a topic nobody has: an
// alternation shows whether the replies keep their order.
const QByteArray kAccepted = "Session1\t[COMSETTINGS=9600,N,8,1]";
const QByteArray kRefused = "Nobody\t[ACTIVATE]";

} // namespace

TEST(CommandChannelAbuseE2e, HugeBinaryPipelinedConcurrentAndBrokenRequestsLeaveItAnsweringInOrderWithBoundedMemory)
{
    PtyServerRun run;
    // Session1 stays inactive so that its settings may change.
    ASSERT_TRUE(run.start({}, QStringLiteral("[Session2]\r\nConnector=0\r\n"), 2));
    {
        CommandClient first(run.velloca);
        ASSERT_TRUE(first.isConnected());
        // Session1 is deactivated first so that kAccepted can be accepted; these ASSERTs fix the
        // baseline replies that every later section compares against.
        ASSERT_EQ(first.send("Session1\t[DEACTIVATE]"), "accepted");
        ASSERT_EQ(first.send(kAccepted), "accepted") << "the command used as the accepted one is refused";
        ASSERT_EQ(first.send(kRefused), "refused");
    }
    const qint64 pid = run.velloca.processId();
    // Resident size is sampled after the baseline exchange, so the growth measured at the end
    // covers only the abuse sections.
    const qint64 residentAtStart = residentKiB(pid);
    ASSERT_GT(residentAtStart, 0);

    {
        SCOPED_TRACE("1 MB without a line end");
        CommandClient huge(run.velloca);
        ASSERT_TRUE(huge.isConnected());
        // 1 MiB of 'A' with no line end: the program must drop this client within 5 s.
        huge.write(QByteArray(1024 * 1024, 'A'));
        // The "refused" may be lost with the connection while the client is
        // still writing; what counts is that the client is let go.
        EXPECT_TRUE(waitUntil([&] { return !huge.isConnected(); }, 5000)) << "the flooding client was kept";
    }
    {
        SCOPED_TRACE("NUL bytes and bytes that are not UTF-8");
        CommandClient binary(run.velloca);
        // An embedded NUL, a topic that is not UTF-8 and a line of only NULs must each be refused,
        // and the same connection must still accept kAccepted afterwards.
        EXPECT_EQ(binary.send(QByteArray("Session1\t[DEACT\0IVATE]", 23)), "refused");
        EXPECT_EQ(binary.send("Session1\t[\xff\xfe\x80]"), "refused");
        EXPECT_EQ(binary.send(QByteArray(100, '\0')), "refused");
        EXPECT_EQ(binary.send(kAccepted), "accepted");
    }
    {
        SCOPED_TRACE("100 requests in one write");
        CommandClient pipelined(run.velloca);
        QByteArray burst;
        QList<QByteArray> expected;
        for (int i = 0; i < 100; ++i) {
            // Every third request (i = 0, 3, 6, … 99) is kRefused, giving 34 refused and 66
            // accepted interleaved; matching the whole list proves the replies come back in
            // request order.
            burst += (i % 3 == 0 ? kRefused : kAccepted) + '\n';
            expected << (i % 3 == 0 ? "refused" : "accepted");
        }
        ASSERT_TRUE(pipelined.write(burst));
        EXPECT_EQ(pipelined.replies(100, 10000), expected);
    }
    {
        SCOPED_TRACE("50 clients at once");
        std::vector<std::unique_ptr<CommandClient>> clients;
        for (int i = 0; i < 50; ++i)
            clients.push_back(std::make_unique<CommandClient>(run.velloca));
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(clients[size_t(i)]->isConnected()) << "client " << i;
            // Odd clients open with kRefused and even clients with kAccepted, and each adds a
            // kAccepted, so order is checked separately on each of the 50 connections.
            clients[size_t(i)]->write((i % 2 ? kRefused : kAccepted) + '\n' + kAccepted + '\n');
        }
        for (int i = 0; i < 50; ++i) {
            const QList<QByteArray> expected { i % 2 ? "refused" : "accepted", "accepted" };
            EXPECT_EQ(clients[size_t(i)]->replies(2, 5000), expected) << "client " << i;
        }
    }
    {
        SCOPED_TRACE("clients that go away in the middle of a line");
        for (int i = 0; i < 30; ++i) {
            CommandClient broken(run.velloca);
            ASSERT_TRUE(broken.isConnected());
            // Half a command with no line end, followed by an abort or an orderly disconnect on
            // alternate rounds, so both ways of leaving mid-line are exercised.
            broken.write("Session1\t[COMSETT");
            broken.socket().flush();
            if (i % 2)
                broken.socket().abort();
            else
                broken.socket().disconnectFromServer();
        }
    }
    EXPECT_TRUE(run.velloca.isRunning()) << run.velloca.standardError().constData();
    // Counts the "COM Status: Open" lines already logged, so the wait below passes only on a new
    // open caused by the ACTIVATE.
    const qsizetype opensBefore = run.velloca.errorLog().count(QStringLiteral("COM Status: Open"));
    CommandClient after(run.velloca);
    EXPECT_EQ(after.send(kRefused), "refused");
    EXPECT_EQ(after.send(kAccepted), "accepted");
    EXPECT_EQ(after.send("Session1\t[ACTIVATE]"), "accepted");
    EXPECT_TRUE(waitUntil([&] { return run.velloca.errorLog().count(QStringLiteral("COM Status: Open")) > opensBefore; }))
        << qPrintable(run.velloca.errorLog());

    const qint64 residentAtEnd = residentKiB(pid);
    // Growth of less than 20 × 1024 KiB is allowed across all sections, the 1 MiB flood included.
    EXPECT_LT(residentAtEnd - residentAtStart, 20 * 1024)
        << "VmRSS grew from " << residentAtStart << " KiB to " << residentAtEnd << " KiB";
    // The program must still end on SIGTERM within 2 s with exit code 0 after all of the above.
    ASSERT_TRUE(run.velloca.terminate(2000));
    EXPECT_EQ(run.velloca.exitCode(), 0);
}
