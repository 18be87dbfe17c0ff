// Serial devices that vanish, come back or appear late under the running
// program: an adapter behind a by-id style link is pulled out and plugged in
// again, and the bridge goes on without a command.
#include "CommandClient.h"
#include "E2eSupport.h"
#include "PtyServerRun.h"

#include "support/ProcessProbe.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace e2e;

namespace {

// A [Ports] entry that is a symbolic link, as /dev/serial/by-id/... names an
// adapter. Plugging in makes a new pty and points the link at it; pulling
// out removes the link and hangs the pty up. Old ptys are kept, so every
// plug gives a new tty number.
class LinkedAdapter
{
public:
    QString link() const { return m_folder.filePath(QStringLiteral("usb-adapter")); }
    PtyPair &plugIn()
    {
        m_devices.push_back(std::make_unique<PtyPair>());
        EXPECT_TRUE(QFile::link(m_devices.back()->slavePath(), link()));
        return *m_devices.back();
    }
    void pullOut()
    {
        EXPECT_TRUE(QFile::remove(link()));
        m_devices.back()->closeMaster();
    }

private:
    QTemporaryDir m_folder;
    std::vector<std::unique_ptr<PtyPair>> m_devices;
};

qsizetype linesWith(const VellocaProcess &velloca, const QString &text)
{
    const QStringList lines = velloca.logLines();
    return std::count_if(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.contains(text); });
}

// Share of one core the program used during a look of lookMs.
double cpuShareDuring(qint64 pid, int lookMs)
{
    const qint64 cpuBefore = cpuTimeMs(pid);
    QElapsedTimer wall;
    wall.start();
    waitUntil([] { return false; }, lookMs);
    return double(cpuTimeMs(pid) - cpuBefore) / double(wall.elapsed());
}

// Every byte value once each way between the client and the device.
void expectEveryByteBothWays(QTcpSocket &client, PtyPair &device)
{
    const QByteArray values = allByteValues(256, 5);
    ASSERT_TRUE(device.write(values));
    EXPECT_TRUE(sameBytes(readFromDevice(client, 256), values));
    client.write(values);
    EXPECT_TRUE(sameBytes(device.read(256), values));
}

QString waitingLine(const QString &device)
{
    return QStringLiteral("COM Status: Waiting for device (%1)").arg(device);
}

} // namespace

TEST(DeviceLossE2e, SessionWithoutItsDeviceWaitsStaysSavedActiveAndBridgesWhenItAppearsAndAfterAReplug)
{
    LinkedAdapter adapter;
    const quint16 port = freeTcpPort();
    VellocaProcess velloca;
    ASSERT_TRUE(velloca.start(ptyServerConfig(adapter.link(), port).toUtf8()));
    ASSERT_TRUE(velloca.waitForLogLine(waitingLine(adapter.link()))) << qPrintable(velloca.errorLog());
    ASSERT_TRUE(velloca.waitForLogLine(serverLogLine(QStringLiteral("TCP/IP Status: Listening..."), port)));
    ASSERT_TRUE(velloca.waitForStartUp());
    ASSERT_TRUE(velloca.terminate(2000));
    EXPECT_EQ(iniValue(fileText(velloca.defaultConfigPath()), QStringLiteral("Session1"),
                       QStringLiteral("AutoActivate")), QStringLiteral("1"));

    // The saved file starts it waiting again; the device comes late.
    ASSERT_TRUE(velloca.start(QByteArray()));
    // Both lines again: the client may only connect once the session listens.
    ASSERT_TRUE(waitUntil([&] {
        return linesWith(velloca, waitingLine(adapter.link())) == 2
            && linesWith(velloca, QStringLiteral("TCP/IP Status: Listening...")) == 2;
    })) << qPrintable(velloca.errorLog());
    const auto client = connectedClient(port);
    ASSERT_TRUE(velloca.waitForLogLine(serverLogLine(QStringLiteral("TCP/IP Status: Connected (1)"), port)))
        << qPrintable(velloca.errorLog());
    PtyPair &first = adapter.plugIn();
    ASSERT_TRUE(velloca.waitForLogLine(QStringLiteral("COM Status: Open"))) << qPrintable(velloca.errorLog());
    expectEveryByteBothWays(*client, first);

    // Pulled out under the connected client and plugged in again, without a
    // command: what the client sent meanwhile waits in the session.
    adapter.pullOut();
    ASSERT_TRUE(waitUntil([&] { return linesWith(velloca, waitingLine(adapter.link())) == 3; }))
        << qPrintable(velloca.errorLog());
    const QByteArray meanwhile = allByteValues(4096, 9);
    client->write(meanwhile);
    ASSERT_TRUE(waitUntil([&] { return client->bytesToWrite() == 0; }));
    // A waiting session has nothing to do until the device comes back.
    const double share = cpuShareDuring(velloca.processId(), 1500);
    EXPECT_LT(share, 0.05) << "CPU share while waiting: " << share;

    PtyPair &second = adapter.plugIn();
    ASSERT_NE(second.slavePath(), first.slavePath());
    EXPECT_TRUE(sameBytes(second.read(int(meanwhile.size())), meanwhile)) << qPrintable(velloca.errorLog());
    EXPECT_EQ(linesWith(velloca, QStringLiteral("COM Status: Open")), 2);
    expectEveryByteBothWays(*client, second);
    EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
    ASSERT_TRUE(velloca.terminate(2000));
}

TEST(DeviceLossE2e, WithoutReopenAVanishedDeviceIsReportedOnceAndNothingSpins)
{
    PtyServerRun run;
    ASSERT_TRUE(run.start(QStringLiteral("ReopenDevice=0\r\n")));
    const QString lost = QStringLiteral("COM Status: Error - %1 stopped working").arg(run.device.slavePath());
    run.device.closeMaster();
    ASSERT_TRUE(waitUntil([&] { return linesWith(run.velloca, lost) > 0; }, 5000)) << qPrintable(run.velloca.errorLog());
    const double share = cpuShareDuring(run.velloca.processId(), 2000);
    EXPECT_LT(share, 0.05) << "CPU share after the loss: " << share;
    EXPECT_EQ(linesWith(run.velloca, QStringLiteral("COM Status: Error - ")), 1) << qPrintable(run.velloca.errorLog());
    EXPECT_EQ(linesWith(run.velloca, QStringLiteral("Waiting for device")), 0);

    // Without reopening, an activation on the vanished device fails, says
    // why, and is no success.
    CommandClient commands(run.velloca);
    ASSERT_TRUE(commands.isConnected());
    EXPECT_EQ(commands.send("Session1\t[DEACTIVATE]"), "accepted");
    EXPECT_EQ(commands.send("Session1\t[ACTIVATE]"), "refused");
    EXPECT_TRUE(commands.send("Session1\t[STATUS]").contains("\"active\":false"));
    EXPECT_TRUE(run.velloca.isRunning());
    ASSERT_TRUE(run.velloca.terminate(2000));
    EXPECT_EQ(run.velloca.exitCode(), 0);
}
