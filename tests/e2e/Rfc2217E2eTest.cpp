// Sessions with Rfc2217=1 against real peers: pyserial's rfc2217:// client
// drives a server session's device, and a client session carries the local
// application's line settings to a Velloca server session and to ser2net.
#include "E2eSupport.h"
#include "PtyServerRun.h"

#include "support/Wait.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

using namespace e2e;

namespace {

// Debian's python3-serial lives with the system's python, whatever other
// python comes first in PATH.
const QString kPython = QStringLiteral("/usr/bin/python3");

// Opens a serial connection to the session, echoes what the device sends,
// then changes the speed, the modem lines and BREAK and purges; each step
// waits for a line on stdin and reports on stdout. The device is a pty: it
// has no modem lines, so SET-CONTROL answers are not held against the port.
const char kPyserialScript[] = R"(
import sys, serial
def step(text):
    print(text, flush=True)
    return sys.stdin.readline()
url = "rfc2217://127.0.0.1:%s?ign_set_control" % sys.argv[1]
ser = serial.serial_for_url(url, baudrate=19200, stopbits=serial.STOPBITS_TWO, timeout=10)
count = int(step("open"))
data = ser.read(count)
ser.write(data)
ser.flush()
step("echoed %d" % len(data))
ser.baudrate = 57600
step("baud")
ser.dtr = False
ser.rts = True
ser.break_condition = True
ser.break_condition = False
ser.reset_input_buffer()
ser.reset_output_buffer()
ser.write(b"still here")
ser.flush()
step("lines cts=%d dsr=%d cd=%d" % (ser.cts, ser.dsr, ser.cd))
ser.close()
print("closed", flush=True)
)";

bool pyserialInstalled()
{
    QProcess probe;
    probe.start(kPython, { QStringLiteral("-c"), QStringLiteral("import serial.rfc2217") });
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// A peer program whose stdout lines the test waits for.
struct PeerProcess
{
    QProcess process;
    QByteArray output;

    void start(const QString &program, const QStringList &arguments)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { output += process.readAllStandardOutput(); });
        process.start(program, arguments);
    }
    bool waitForLine(const QByteArray &text) { return waitUntil([&] { return output.contains(text); }, 20000); }
    void answer(const QByteArray &line) { process.write(line + '\n'); }
    QString failure() { return QString::fromLocal8Bit(output + process.readAllStandardError()); }
};

speed_t deviceSpeed(const PtyPair &device)
{
    const termios settings = device.slaveTermios();
    return ::cfgetospeed(&settings);
}

bool twoStopBits(const PtyPair &device)
{
    return device.slaveTermios().c_cflag & CSTOPB;
}

QByteArray withRunsOfIac(int seed)
{
    return QByteArray(3, '\xff') + allByteValues(2048, seed) + QByteArray(300, '\xff');
}

// The local application: opens the virtual port, sets 19200 baud with
// tcsetattr(), then sends and receives through it.
void applicationSetsSpeedAndTalks(const QString &link, PtyPair &device, VellocaProcess &velloca)
{
    const int fd = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << qPrintable(link);
    termios settings {};
    ASSERT_EQ(::tcgetattr(fd, &settings), 0);
    ::cfsetspeed(&settings, B19200);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &settings), 0);
    EXPECT_TRUE(waitUntil([&] { return deviceSpeed(device) == B19200; }, 20000))
        << "the far device never got 19200 baud; log:\n" << qPrintable(velloca.errorLog());

    const QByteArray toDevice = withRunsOfIac(1);
    ASSERT_TRUE(writeToFd(fd, toDevice));
    EXPECT_TRUE(sameBytes(device.read(int(toDevice.size()), 20000), toDevice));
    const QByteArray toApplication = withRunsOfIac(2);
    ASSERT_TRUE(device.write(toApplication));
    EXPECT_TRUE(sameBytes(readFromFd(fd, int(toApplication.size()), 20000), toApplication));
    ::close(fd);
}

QString clientSessionSection(int number, quint16 port)
{
    return QStringLiteral("[Session%1]\r\nConnector=5\r\nCreateVirtualPort=1\r\nTCPOption=0\r\n"
                          "IPAddress=127.0.0.1\r\nPortNumber=%2\r\nConnectOnVirtualOpen=1\r\n"
                          "BufferSerialData=0\r\nWaitForCr=0\r\nRfc2217=1\r\nAutoActivate=1\r\n")
        .arg(number)
        .arg(port);
}

} // namespace

TEST(Rfc2217E2e, PyserialSetsTheLineOfAPtyDeviceAndItsDataPassesUnchanged)
{
    if (!pyserialInstalled())
        GTEST_SKIP() << "python3-serial is not installed for " << qPrintable(kPython);
    PtyServerRun run;
    ASSERT_TRUE(run.start(QStringLiteral("Rfc2217=1\r\n")));
    ASSERT_EQ(deviceSpeed(run.device), B9600);

    PeerProcess pyserial;
    pyserial.start(kPython, { QStringLiteral("-c"), QString::fromLatin1(kPyserialScript), QString::number(run.port) });
    ASSERT_TRUE(pyserial.waitForLine("open\n")) << qPrintable(pyserial.failure());
    // A pty keeps 8 bits without parity; speed and stop bits are taken.
    EXPECT_EQ(deviceSpeed(run.device), B19200);
    EXPECT_TRUE(twoStopBits(run.device));

    const QByteArray data = withRunsOfIac(3);
    ASSERT_TRUE(run.device.write(data));
    pyserial.answer(QByteArray::number(data.size()));
    EXPECT_TRUE(sameBytes(run.device.read(int(data.size()), 20000), data));
    ASSERT_TRUE(pyserial.waitForLine("echoed " + QByteArray::number(data.size()))) << qPrintable(pyserial.failure());

    pyserial.answer("next");
    ASSERT_TRUE(pyserial.waitForLine("baud\n")) << qPrintable(pyserial.failure());
    EXPECT_EQ(deviceSpeed(run.device), B57600);

    // Modem lines, BREAK and both purges on a device without modem lines:
    // answered, and the connection carries data afterwards.
    pyserial.answer("next");
    EXPECT_TRUE(sameBytes(run.device.read(10, 20000), "still here"));
    ASSERT_TRUE(pyserial.waitForLine("lines cts=0 dsr=0 cd=0\n")) << qPrintable(pyserial.failure());

    pyserial.answer("next");
    ASSERT_TRUE(pyserial.waitForLine("closed\n")) << qPrintable(pyserial.failure());
    // It may have ended while the line above was awaited: waitForFinished()
    // is false for a process that is already gone.
    EXPECT_TRUE(waitUntil([&] { return pyserial.process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(pyserial.process.exitCode(), 0) << qPrintable(pyserial.failure());
    // The last client gone, the session's own settings are back. A peer
    // that has closed is known for gone once data sent to it is refused.
    ASSERT_TRUE(run.device.write("?"));
    EXPECT_TRUE(waitUntil([&] { return deviceSpeed(run.device) == B9600 && !twoStopBits(run.device); }));
}

TEST(Rfc2217E2e, ClientSessionCarriesTheApplicationsSpeedToAVellocaServerSession)
{
    PtyPair device;
    const quint16 port = freeTcpPort();
    ASSERT_TRUE(device.isValid() && port != 0);
    const QString config = loggingGlobalSection(2) + QStringLiteral("[Ports]\r\nCOM3=%1\r\n").arg(device.slavePath())
        + serverSessionSection(1, 3, port, true) + QStringLiteral("Databits=3\r\nRfc2217=1\r\n")
        + clientSessionSection(2, port);
    VellocaProcess velloca;
    ASSERT_TRUE(velloca.start(config.toUtf8())) << velloca.standardError().constData();
    ASSERT_TRUE(velloca.waitForLogLine(serverLogLine(QStringLiteral("TCP/IP Status: Listening..."), port)));
    ASSERT_TRUE(velloca.waitForLogLine(QStringLiteral("Virtual Port COM5 created")));
    ASSERT_TRUE(velloca.waitForStartUp());
    applicationSetsSpeedAndTalks(velloca.virtualPortFolder() + QStringLiteral("/COM5"), device, velloca);
}

TEST(Rfc2217E2e, ClientSessionCarriesTheApplicationsSpeedToSer2net)
{
    const QString ser2net = QStandardPaths::findExecutable(QStringLiteral("ser2net"), { QStringLiteral("/usr/sbin"),
                                                                                        QStringLiteral("/usr/bin") });
    if (ser2net.isEmpty())
        GTEST_SKIP() << "ser2net is not installed";
    PtyPair device;
    const quint16 port = freeTcpPort();
    QTemporaryDir folder;
    ASSERT_TRUE(device.isValid() && port != 0 && folder.isValid());
    QFile yaml(folder.filePath(QStringLiteral("ser2net.yaml")));
    ASSERT_TRUE(yaml.open(QIODevice::WriteOnly));
    yaml.write(QStringLiteral("connection: &velloca\n"
                              "  accepter: telnet(rfc2217),tcp,127.0.0.1,%1\n"
                              "  connector: serialdev,%2,9600n81,local\n")
                   .arg(port)
                   .arg(device.slavePath())
                   .toUtf8());
    yaml.close();
    PeerProcess peer;
    peer.start(ser2net, { QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), yaml.fileName(),
                          QStringLiteral("-P"), folder.filePath(QStringLiteral("ser2net.pid")) });
    // Seen in the kernel's table rather than by connecting: ser2net opens and
    // closes the device for every connection, and a close still under way
    // could reset the line Velloca's connection sets next.
    const QString listener = QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    const bool listening = waitUntil([&] {
        const QStringList rows = fileText(QStringLiteral("/proc/net/tcp")).split(u'\n');
        return std::any_of(rows.cbegin(), rows.cend(), [&](const QString &row) {
                   const QStringList fields = row.simplified().split(u' ');
                   return fields.size() > 3 && fields[1] == listener && fields[3] == QStringLiteral("0A");
               })
            || peer.process.state() == QProcess::NotRunning;
    });
    if (!listening || peer.process.state() == QProcess::NotRunning)
        GTEST_SKIP() << "ser2net does not run here: " << qPrintable(peer.failure());

    VellocaProcess velloca;
    ASSERT_TRUE(velloca.start((loggingGlobalSection(1) + clientSessionSection(1, port)).toUtf8()));
    ASSERT_TRUE(velloca.waitForLogLine(QStringLiteral("Virtual Port COM5 created")));
    ASSERT_TRUE(velloca.waitForStartUp());
    applicationSetsSpeedAndTalks(velloca.virtualPortFolder() + QStringLiteral("/COM5"), device, velloca);
    peer.process.terminate();
    peer.process.waitForFinished(5000);
}
