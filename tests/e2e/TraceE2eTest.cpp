// The traffic trace of a running program: what its file holds and how the
// command channel switches it.
#include "CommandClient.h"
#include "E2eSupport.h"
#include "PtyServerRun.h"

#include "support/Wait.h"

#include <QFileInfo>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace e2e;

namespace {

// Every byte of the records whose first line holds `head` and ends in
// "N bytes", read back from their hex dumps ("0010  d0 dd ea f7 ...  |....|")
// and joined: a block may pass in several reads, so in several records.
QByteArray tracedBytes(const QString &trace, const QString &head)
{
    QByteArray bytes;
    bool inRecord = false;
    for (const QString &row : trace.split(u'\n')) {
        if (row.contains(head) && row.endsWith(QStringLiteral(" bytes"))) {
            inRecord = true;
        } else if (inRecord && row.size() > 6 && row[4] == u' ') {
            for (const QString &hex : row.mid(6, 48).split(u' ', Qt::SkipEmptyParts))
                bytes += char(hex.toInt(nullptr, 16));
        } else {
            inRecord = false;
        }
    }
    return bytes;
}

TEST(TraceE2e, EveryByteBothWaysIsTracedWithItsDirectionAndClientAndTheCommandsSwitchIt)
{
    PtyServerRun run;
    ASSERT_TRUE(run.start(QStringLiteral("Trace=1\r\n")));
    const QString tracePath = QFileInfo(run.velloca.errorLogPath()).dir().filePath(QStringLiteral("trace-Session1.txt"));
    // The local port is known once this side has seen the connection too.
    const auto client = connectedClient(run.port);
    ASSERT_EQ(client->state(), QAbstractSocket::ConnectedState);
    ASSERT_TRUE(run.velloca.waitForLogLine(serverLogLine(QStringLiteral("TCP/IP Status: Connected (1)"), run.port)));
    const QString peer = QStringLiteral("127.0.0.1:%1").arg(client->localPort());

    const QByteArray values = allByteValues(256, 1);
    client->write(values);
    ASSERT_TRUE(sameBytes(run.device.read(256), values));
    ASSERT_TRUE(run.device.write(values));
    ASSERT_TRUE(sameBytes(readFromDevice(*client, 256), values));
    const QString toSerial = QStringLiteral(" Session1 net->serial %1 ").arg(peer);
    const QString trace = fileText(tracePath);
    EXPECT_TRUE(sameBytes(tracedBytes(trace, toSerial), values)) << qPrintable(trace.left(2000));
    EXPECT_TRUE(sameBytes(tracedBytes(trace, QStringLiteral(" Session1 serial->net %1 ").arg(peer)), values));
    EXPECT_TRUE(trace.contains(QStringLiteral("event: client %1 connected").arg(peer)));
    EXPECT_TRUE(trace.contains(QStringLiteral("event: TCP/IP Status: Connected (1)")));

    // Off and on again at once, by command.
    CommandClient commands(run.velloca);
    ASSERT_TRUE(commands.isConnected());
    EXPECT_EQ(commands.send("Session1\t[TRACE=OFF]"), "accepted");
    client->write("quiet");
    ASSERT_EQ(run.device.read(5), QByteArray("quiet"));
    EXPECT_TRUE(sameBytes(tracedBytes(fileText(tracePath), toSerial), values));
    EXPECT_EQ(commands.send("Session1\t[TRACE=ON]"), "accepted");
    client->write("loud!");
    ASSERT_EQ(run.device.read(5), QByteArray("loud!"));
    EXPECT_TRUE(sameBytes(tracedBytes(fileText(tracePath), toSerial), values + "loud!"));
    ASSERT_TRUE(run.velloca.terminate(2000));
    EXPECT_EQ(iniValue(fileText(run.velloca.defaultConfigPath()), QStringLiteral("Session1"), QStringLiteral("Trace")),
              QStringLiteral("1"));
}

} // namespace
