#include "platform/PortMap.h"
#include "platform/TtySerialPort.h"
#include "support/Bytes.h"
#include "support/Files.h"
#include "support/PtyPair.h"
#include "support/Wait.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int kPort = 7;

// Recent Linux kernels force ptys to 8 data bits without parity; the framing
// checks only mean something where the pty keeps what it is given.
bool ptyKeepsFraming()
{
    PtyPair probe;
    termios t = probe.slaveTermios();
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB;
    int fd = ::open(probe.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    tcsetattr(fd, TCSANOW, &t);
    tcgetattr(fd, &t);
    ::close(fd);
    return (t.c_cflag & CSIZE) == CS7;
}

TEST(SerialPortOnPty, LineSettingsReachTheTtyAndBytesPassBothWays)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    PortMap ports;
    ports.setDevice(kPort, pty.slavePath());
    TtySerialPort port(ports);
    port.setPortNumber(kPort);
    ASSERT_TRUE(port.setSettings(QStringLiteral("19200,E,7,2")));
    port.setHandshaking(SerialPortControl::Handshaking::RtsCts);
    ASSERT_EQ(port.open(), SerialPortControl::OpenResult::Opened) << port.errorString().toStdString();

    const bool framing = ptyKeepsFraming();
    termios t = pty.slaveTermios();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    if (framing) {
        EXPECT_TRUE(t.c_cflag & PARENB);
        EXPECT_FALSE(t.c_cflag & PARODD);
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS7));
    }
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_EQ(port.settings(), QStringLiteral("19200,E,7,2"));

    // Changes on an open port take effect at once.
    ASSERT_TRUE(port.setSettings(QStringLiteral("115200,o,8,1")));
    port.setHandshaking(SerialPortControl::Handshaking::XonXoff);
    t = pty.slaveTermios();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
    if (framing)
        EXPECT_TRUE((t.c_cflag & PARENB) && (t.c_cflag & PARODD));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_TRUE((t.c_iflag & IXON) && (t.c_iflag & IXOFF));

    // Mark and space parity use the stick-parity bit; 1.5 stop bits is
    // the 2-stop setting that a UART turns into 1.5 for 5-bit words.
    ASSERT_TRUE(port.setSettings(QStringLiteral("9600,M,5,1.5")));
    t = pty.slaveTermios();
    if (framing) {
        EXPECT_TRUE((t.c_cflag & PARENB) && (t.c_cflag & CMSPAR) && (t.c_cflag & PARODD));
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS5));
    }
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_EQ(port.settings(), QStringLiteral("9600,M,5,1.5"));
    ASSERT_TRUE(port.setSettings(QStringLiteral("9600,S,8,1")));
    t = pty.slaveTermios();
    if (framing)
        EXPECT_TRUE((t.c_cflag & CMSPAR) && !(t.c_cflag & PARODD));

    // Nonsense is refused and the port keeps its settings.
    for (const char *bad : { "9600,X,8,1", "9600,N,9,1", "fast,N,8,1", "9600,N,8", "9600,N,8,3", "" })
        EXPECT_FALSE(port.setSettings(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(port.settings(), QStringLiteral("9600,S,8,1"));

    // Bytes pass both ways untouched once the line is plain again, and input can be discarded.
    port.setHandshaking(SerialPortControl::Handshaking::None);
    ASSERT_TRUE(port.setSettings(QStringLiteral("9600,N,8,1")));
    QSignalSpy received(&port, &SerialPortControl::commEventRaised);

    const QByteArray everyByte = everyByteValue();
    ASSERT_TRUE(pty.write(everyByte));
    ASSERT_TRUE(waitUntil([&] { return port.inBufferCount() >= 256; }));
    EXPECT_GE(received.count(), 1);
    EXPECT_EQ(port.input(10), everyByte.left(10));
    EXPECT_EQ(port.input(), everyByte.mid(10));

    port.output(everyByte);
    EXPECT_EQ(pty.read(256), everyByte);
    EXPECT_TRUE(waitUntil([&] { return port.outBufferCount() == 0; }));

    ASSERT_TRUE(pty.write("discard me"));
    ASSERT_TRUE(waitUntil([&] { return port.inBufferCount() > 0; }));
    port.discardInput();
    EXPECT_EQ(port.inBufferCount(), 0);
}

// An adapter behind a by-id link is pulled out (its folder goes with its
// last link, as udev does) and comes back as another tty.
TEST(SerialPortReplug, DeviceBehindALinkIsLostOnceFoundAgainAndGetsWhatTheOldOneNeverTook)
{
    QTemporaryDir dir;
    const QString byId = dir.filePath(QStringLiteral("by-id"));
    const QString link = byId + QStringLiteral("/usb-adapter");
    PtyPair first;
    ASSERT_TRUE(QDir().mkdir(byId) && QFile::link(first.slavePath(), link));
    PortMap ports;
    ports.setDevice(kPort, link);
    TtySerialPort port(ports);
    port.setPortNumber(kPort);
    ASSERT_TRUE(port.setSettings(QStringLiteral("19200,N,8,1")));
    ASSERT_EQ(port.open(), SerialPortControl::OpenResult::Opened) << port.errorString().toStdString();
    QSignalSpy lost(&port, &SerialPortControl::deviceLost);
    QSignalSpy mayBeBack(&port, &SerialPortControl::deviceMayBeBack);

    // The device takes what it can at once; the rest is queued, and the
    // device is pulled out before the port could write any of that: those
    // bytes are still the port's to deliver.
    QByteArray given;
    for (int block = 0; block < 64; ++block)
        given += QByteArray(1024, char(block * 3));
    port.output(given);
    QByteArray reachedFirst;
    char chunk[4096];
    pollfd waiting { first.masterFd(), POLLIN, 0 };
    while (::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN)) {
        const ssize_t n = ::read(first.masterFd(), chunk, sizeof chunk);
        if (n <= 0)
            break;
        reachedFirst.append(chunk, n);
    }
    ASSERT_LT(reachedFirst.size(), given.size()) << "a pty holds less than 64 KiB";
    ASSERT_TRUE(QFile::remove(link) && QDir().rmdir(byId));
    first.closeMaster();
    ASSERT_TRUE(waitUntil([&] { return lost.count() > 0; }));
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(lost.first().first().toString().contains(link));
    EXPECT_EQ(port.open(), SerialPortControl::OpenResult::DeviceAbsent);
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.errorString().contains(link) && port.errorString().contains(QStringLiteral("does not exist")))
        << port.errorString().toStdString();

    // The first pty still exists, so the new one gets another number.
    port.watchForDevice();
    PtyPair second;
    ASSERT_NE(second.slavePath(), first.slavePath());
    ASSERT_TRUE(QDir().mkdir(byId) && QFile::link(second.slavePath(), link));
    ASSERT_TRUE(waitUntil([&] { return mayBeBack.count() > 0; }));
    ASSERT_EQ(port.open(), SerialPortControl::OpenResult::Opened) << port.errorString().toStdString();
    const termios t = second.slaveTermios();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(reachedFirst + second.read(int(given.size() - reachedFirst.size())), given);
    EXPECT_EQ(lost.count(), 1);
}

TEST(SerialPortFailures, WrongDevicesAndNumbersFailWithTheirName)
{
    QTemporaryDir dir;
    PortMap ports;
    TtySerialPort port(ports);
    // A missing device: see the replug case.
    const QString plainFile = dir.filePath(QStringLiteral("notatty"));
    ASSERT_TRUE(writeFile(plainFile, {}));
    ports.setDevice(3, plainFile);
    port.setPortNumber(3);
    EXPECT_EQ(port.open(), SerialPortControl::OpenResult::Failed);
    EXPECT_TRUE(port.errorString().contains(QStringLiteral("not a serial device")));

    // Unmapped numbers name the built-in UARTs; invalid numbers never open.
    EXPECT_EQ(ports.devicePath(4), QStringLiteral("/dev/ttyS3"));
    port.setPortNumber(-1);
    EXPECT_EQ(port.open(), SerialPortControl::OpenResult::Failed);
    EXPECT_TRUE(port.errorString().contains(QStringLiteral("COM-1")));
    // Reading or writing a closed port is harmless.
    EXPECT_TRUE(port.input().isEmpty());
    port.output("x");
    EXPECT_EQ(port.outBufferCount(), 0);
}

} // namespace
