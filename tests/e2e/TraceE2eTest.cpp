// The traffic trace of a running program: what its file holds and how the
// command channel switches it.
#include "CommandClient.h"
#include "E2eSupport.h"
#include "PtyServerRun.h"

#include "support/Wait.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace e2e;

namespace {

// The bytes of the record whose first line is `head`, read back from its
// hex dump ("0010  d0 dd ea f7 ...  |....|").
QByteArray dumpedBytes(const QString &trace, const QString &head)
{
    const qsizetype start = trace.indexOf(head);
    if (start < 0)
        return {};
    QByteArray bytes;
    const QStringList rows = trace.mid(start + head.size()).split(u'\n');
    for (qsizetype i = 1; i < rows.size() && rows[i].size() > 6 && rows[i][4] == u' '; ++i) {
        for (const QString &hex : rows[i].mid(6, 48).split(u' ', Qt::SkipEmptyParts))
            bytes += char(hex.toInt(nullptr, 16));
    }
    return bytes;
}

TEST(TraceE2e, EveryByteBothWaysIsTracedWithItsDirectionAndClientAndTheCommandsSwitchIt)
{
    PtyServerRun run;
    ASSERT_TRUE(run.start(QStringLiteral("Trace=1\r\n")));
    const QString tracePath = QFileInfo(run.velloca.errorLogPath()).dir().filePath(QStringLiteral("trace-Session1.txt"));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, run.port);
    ASSERT_TRUE(run.velloca.waitForLogLine(serverLogLine(QStringLiteral("TCP/IP Status: Connected (1)"), run.port)));
    const QString peer = QStringLiteral("127.0.0.1:%1").arg(client.localPort());

    const QByteArray values = allByteValues(256, 1);
    client.write(values);
    ASSERT_TRUE(sameBytes(run.device.read(256), values));
    ASSERT_TRUE(run.device.write(values));
    ASSERT_TRUE(sameBytes(readFromDevice(client, 256), values));
    const QString trace = fileText(tracePath);
    EXPECT_TRUE(sameBytes(dumpedBytes(trace, QStringLiteral(" Session1 net->serial %1 256 bytes").arg(peer)), values))
        << qPrintable(trace.left(2000));
    EXPECT_TRUE(sameBytes(dumpedBytes(trace, QStringLiteral(" Session1 serial->net %1 256 bytes").arg(peer)), values));
    EXPECT_TRUE(trace.contains(QStringLiteral("event: client %1 connected").arg(peer)));
    EXPECT_TRUE(trace.contains(QStringLiteral("event: TCP/IP Status: Connected (1)")));

    // Off and on again at once, by command.
    CommandClient commands(run.velloca);
    ASSERT_TRUE(commands.isConnected());
    EXPECT_EQ(commands.send("Session1\t[TRACE=OFF]"), "accepted");
    client.write("quiet");
    ASSERT_EQ(run.device.read(5), QByteArray("quiet"));
    EXPECT_FALSE(fileText(tracePath).contains(QStringLiteral("5 bytes")));
    EXPECT_EQ(commands.send("Session1\t[TRACE=ON]"), "accepted");
    client.write("loud!");
    ASSERT_EQ(run.device.read(5), QByteArray("loud!"));
    EXPECT_EQ(dumpedBytes(fileText(tracePath), QStringLiteral("net->serial %1 5 bytes").arg(peer)), QByteArray("loud!"));
    ASSERT_TRUE(run.velloca.terminate(2000));
    EXPECT_EQ(iniValue(fileText(run.velloca.defaultConfigPath()), QStringLiteral("Session1"), QStringLiteral("Trace")),
              QStringLiteral("1"));
}

} // namespace
