// Volume through a server session on a pty: every byte arrives unchanged,
// in order, in both directions, and nothing a client sent before closing is
// lost.
#include "E2eSupport.h"
#include "PtyServerRun.h"
#include "RawStreams.h"

#include "support/ProcessProbe.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

using namespace e2e;

namespace {

// The session counts a client only after accepting it; serial bytes sent
// before that are dropped by design.
::testing::AssertionResult connectAndWaitCounted(PtyServerRun &run, int *fd, int expectedCount,
                                                 int receiveBufferSize = 0)
{
    *fd = connectTcp(run.port, receiveBufferSize);
    if (*fd < 0)
        return ::testing::AssertionFailure() << "connection refused";
    const QString counted = QStringLiteral("TCP/IP Status: Connected (%1)").arg(expectedCount);
    if (!run.velloca.waitForLogLine(serverLogLine(counted, run.port)))
        return ::testing::AssertionFailure() << "never counted; log:\n" << qPrintable(run.velloca.errorLog());
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(IntegrityE2e, EveryByteArrivesUnchangedBothWaysAndNothingAClientSentBeforeClosingIsLost)
{
    PtyServerRun run;
    ASSERT_TRUE(run.start());
    int client = -1;
    ASSERT_TRUE(connectAndWaitCounted(run, &client, 1));
    const int device = run.device.masterFd();

    const qsizetype mebibyte = 1024 * 1024;
    struct Transfer
    {
        const char *name;
        QByteArray fromDevice;
        QByteArray fromNetwork;
    };
    const Transfer transfers[] = {
        { "1 MiB device to network", randomBytes(mebibyte, 11), {} },
        { "1 MiB network to device", {}, randomBytes(mebibyte, 12) },
        { "1 MiB each way at the same time", randomBytes(mebibyte, 21), randomBytes(mebibyte, 22) },
    };
    for (const Transfer &transfer : transfers) {
        SCOPED_TRACE(transfer.name);
        const Exchange result = exchange(device, transfer.fromDevice, transfer.fromNetwork.size(),
                                         client, transfer.fromNetwork, transfer.fromDevice.size());
        EXPECT_TRUE(sameBytes(result.atSecond, transfer.fromDevice));
        EXPECT_TRUE(sameBytes(result.atFirst, transfer.fromNetwork));
    }
    // Nothing extra trails behind.
    const Exchange trailing = exchange(device, {}, 1, client, {}, 1, 200);
    EXPECT_TRUE(trailing.atFirst.isEmpty());
    EXPECT_TRUE(trailing.atSecond.isEmpty());
    ::close(client);
    EXPECT_TRUE(run.velloca.isRunning());

    // A client that writes and closes at once loses no byte; a half-closed one gets its answer.
    const qsizetype size = 64 * 1024;
    struct Variant
    {
        const char *name;
        bool halfClose;
    };
    int seed = 0;
    for (const Variant variant : { Variant { "write then close", false }, Variant { "write then shutdown(SHUT_WR)", true } }) {
        SCOPED_TRACE(variant.name);
        const QByteArray sent = allByteValues(int(size), ++seed * 1000);
        const int client = connectTcp(run.port);
        ASSERT_GE(client, 0);
        // The connection's buffers take 64 KiB on loopback; what does not
        // fit at once goes as the program reads.
        const Exchange written = exchange(client, sent, 0, run.device.masterFd(), {}, 0, 10000);
        QByteArray atDevice = written.atSecond;
        if (variant.halfClose) {
            ASSERT_EQ(::shutdown(client, SHUT_WR), 0);
        } else {
            ::close(client);
        }
        atDevice += readFromFd(run.device.masterFd(), int(size - atDevice.size()), 10000);
        EXPECT_TRUE(sameBytes(atDevice, sent));
        if (variant.halfClose) {
            // A half-closed client still gets the answer, which the
            // instrument gives after a while.
            EXPECT_TRUE(readFromFd(client, 1, 300).isEmpty());
            ASSERT_TRUE(run.device.write("answer"));
            EXPECT_EQ(readFromFd(client, 6), QByteArray("answer"));
            ::close(client);
        }
        // Nothing more follows.
        EXPECT_TRUE(readFromFd(run.device.masterFd(), 1, 200).isEmpty());
        EXPECT_TRUE(run.velloca.isRunning());
    }
}

// Clients that do not read while another does: they are let go rather than
// hold up the reader, and their queues together stay within two buffers.
TEST(IntegrityE2e, ClientsThatDoNotReadAreLetGoWhileAnotherReadsAndMemoryStaysBounded)
{
    PtyServerRun run;
    const qint64 buffer = 4 * 1024 * 1024;
    ASSERT_TRUE(run.start(QStringLiteral("BufferSize=11\r\n")));
    int reader = -1;
    ASSERT_TRUE(connectAndWaitCounted(run, &reader, 1));
    const int notReading = 8;
    QList<int> idle;
    for (int i = 0; i < notReading; ++i) {
        // A small window, so the kernel takes in little of what they do not read.
        ASSERT_TRUE(connectAndWaitCounted(run, &idle.emplace_back(), i + 2, 4096));
    }
    const qint64 pid = run.velloca.processId();
    const qint64 residentBefore = residentKiB(pid);

    const QByteArray stream = randomBytes(16 * 1024 * 1024, 31);
    const Exchange result = exchange(run.device.masterFd(), stream, 0, reader, {}, stream.size(), 30000);
    EXPECT_TRUE(sameBytes(result.atSecond, stream));
    EXPECT_EQ(run.velloca.errorLog().count(QStringLiteral("disconnected: not reading")), notReading)
        << qPrintable(run.velloca.errorLog());
    // The queues may hold two buffers; the hold buffer, once touched, one.
    // AddressSanitizer keeps freed memory in quarantine instead of reusing
    // it, so there resident memory says nothing about what is held.
#ifndef __SANITIZE_ADDRESS__
    const qint64 grownKiB = peakResidentKiB(pid) - residentBefore;
    EXPECT_LT(grownKiB * 1024, 4 * buffer) << "grew by " << grownKiB << " KiB";
#else
    Q_UNUSED(residentBefore);
#endif
    for (const int fd : std::as_const(idle))
        ::close(fd);
    ::close(reader);
}
