#include "TtySerialPort.h"

#include "PortMap.h"
#include "SerialTermios.h"

#include <QFile>
#include <QScopedValueRollback>

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The transmit queue the session paces itself against never reports more
// than this, however much QSerialPort still holds.
constexpr int kMaxOutBufferSize = 8192;

QSerialPort::FlowControl flowControlFor(SerialPortControl::Handshaking handshaking)
{
    switch (handshaking) {
    case SerialPortControl::Handshaking::XonXoff: return QSerialPort::SoftwareControl;
    case SerialPortControl::Handshaking::RtsCts: return QSerialPort::HardwareControl;
    case SerialPortControl::Handshaking::None: break;
    }
    return QSerialPort::NoFlowControl;
}

// A reason in words, checked before QSerialPort tries: its own messages do
// not name the device and say little about a path that is no tty. A path
// that leads nowhere (also through a dangling link) is an absent device.
SerialPortControl::OpenResult checkIsATty(const QString &path, QString *reason)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            *reason = QStringLiteral("%1 does not exist").arg(path);
            return SerialPortControl::OpenResult::DeviceAbsent;
        }
        *reason = QStringLiteral("Cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
        return SerialPortControl::OpenResult::Failed;
    }
    if (!S_ISCHR(info.st_mode)) {
        *reason = QStringLiteral("%1 is not a serial device").arg(path);
        return SerialPortControl::OpenResult::Failed;
    }
    return SerialPortControl::OpenResult::Opened;
}

bool isPseudoTerminal(const QString &path)
{
    // Unix98 pty slaves have the major numbers 136 to 143.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    return major(info.st_rdev) >= 136 && major(info.st_rdev) <= 143;
}

} // namespace

TtySerialPort::TtySerialPort(const PortMap &ports, QObject *parent)
    : SerialPortControl(parent), m_ports(ports)
{
    m_port.setReadBufferSize(8192);
    connect(&m_port, &QSerialPort::readyRead, this, &SerialPortControl::commEventRaised);
    connect(&m_port, &QSerialPort::errorOccurred, this, &TtySerialPort::handleError);
    connect(&m_port, &QSerialPort::bytesWritten, this, &TtySerialPort::handleBytesWritten);
    connect(&m_nodeWatcher, &DeviceNodeWatcher::mayHaveAppeared, this, &SerialPortControl::deviceMayBeBack);
}

TtySerialPort::~TtySerialPort() = default;

QString TtySerialPort::devicePath() const
{
    return m_ports.devicePath(m_portNumber);
}

void TtySerialPort::setPortNumber(int number)
{
    m_portNumber = number;
}

bool TtySerialPort::setSettings(const QString &settings)
{
    const auto parsed = parseSerialSettings(settings);
    if (!parsed) {
        m_errorString = QStringLiteral("Invalid serial settings \"%1\"").arg(settings);
        return false;
    }
    const SerialLineSettings previous = m_lineSettings;
    m_lineSettings = *parsed;
    if (m_port.isOpen() && !applyLineSettings()) {
        m_lineSettings = previous;
        applyLineSettings();
        return false;
    }
    return true;
}

QString TtySerialPort::settings() const
{
    return formatSerialSettings(m_lineSettings);
}

SerialLineSettings TtySerialPort::lineSettings() const
{
    SerialLineSettings line = m_lineSettings;
    line.flowControl = flowControlFor(m_handshaking);
    termios current {};
    if (!m_port.isOpen() || ::tcgetattr(int(m_port.handle()), &current) != 0)
        return line;
    SerialLineSettings inForce = lineSettingsFromTermios(current, m_lineSettings.baudRate);
    // termios says 2 where 1.5 was asked for 5-bit words (see applyLineSettings).
    if (m_lineSettings.stopBits == QSerialPort::OneAndHalfStop && inForce.stopBits == QSerialPort::TwoStop)
        inForce.stopBits = QSerialPort::OneAndHalfStop;
    return inForce;
}

void TtySerialPort::setHandshaking(Handshaking handshaking)
{
    m_handshaking = handshaking;
    if (m_port.isOpen())
        m_port.setFlowControl(flowControlFor(handshaking));
}

void TtySerialPort::setInBufferSize(int bytes)
{
    // Bounded so that a session that stops reading leaves the data in the
    // device, where flow control can hold the sender back.
    m_port.setReadBufferSize(qMax(bytes, 1));
}

void TtySerialPort::setOutBufferSize(int bytes)
{
    m_outBufferSize = qBound(1, bytes, kMaxOutBufferSize);
}

bool TtySerialPort::applyLineSettings()
{
    // termios has no 1.5 stop bits. A UART sends 1.5 stop bits for 5-bit
    // words when asked for 2, which is the only place 1.5 is meant.
    const QSerialPort::StopBits stopBits = m_lineSettings.stopBits == QSerialPort::OneAndHalfStop
        ? QSerialPort::TwoStop : m_lineSettings.stopBits;
    bool ok = m_port.setBaudRate(m_lineSettings.baudRate)
        && m_port.setStopBits(stopBits)
        && m_port.setFlowControl(flowControlFor(m_handshaking));
    // Linux ptys always keep 8 data bits without parity: there is no wire
    // for them to matter on, so a pty standing in for a device is not
    // refused for that.
    const bool framingOk = m_port.setParity(m_lineSettings.parity) && m_port.setDataBits(m_lineSettings.dataBits);
    if (!framingOk && !isPseudoTerminal(devicePath()))
        ok = false;
    if (!ok)
        m_errorString = QStringLiteral("%1 refused the settings %2: %3")
                            .arg(devicePath(), settings(), m_port.errorString());
    return ok;
}

SerialPortControl::OpenResult TtySerialPort::open()
{
    if (m_port.isOpen())
        return OpenResult::Opened;
    const OpenResult result = openDevice();
    if (result != OpenResult::Opened)
        return result;
    m_nodeWatcher.stop();
    m_errorString.clear();
    // What the lost device never got goes first, in its order.
    m_portSending = !m_unsent.isEmpty();
    if (m_portSending && m_port.write(m_unsent.joined()) < 0)
        loseDevice(QStringLiteral("%1 stopped working: %2").arg(devicePath(), m_port.errorString()));
    return OpenResult::Opened;
}

SerialPortControl::OpenResult TtySerialPort::openDevice()
{
    const QString path = devicePath();
    if (m_portNumber < 1) {
        m_errorString = QStringLiteral("COM%1 is not a valid port number").arg(m_portNumber);
        return OpenResult::Failed;
    }
    if (const OpenResult checked = checkIsATty(path, &m_errorString); checked != OpenResult::Opened)
        return checked;
    m_port.setPortName(path);
    if (!m_port.open(QIODevice::ReadWrite)) {
        // The node went between the look and the open, or its driver is
        // gone: still an absent device.
        const bool absent = m_port.error() == QSerialPort::DeviceNotFoundError;
        m_errorString = QStringLiteral("Cannot open %1: %2").arg(path, m_port.errorString());
        m_port.clearError();
        return absent ? OpenResult::DeviceAbsent : OpenResult::Failed;
    }
    if (!applyLineSettings()) {
        const QString reason = m_errorString;
        m_port.close();
        m_errorString = reason;
        return OpenResult::Failed;
    }
    return OpenResult::Opened;
}

void TtySerialPort::close()
{
    m_nodeWatcher.stop();
    m_unsent.clear();
    m_portSending = false;
    if (m_port.isOpen())
        m_port.close();
}

void TtySerialPort::watchForDevice()
{
    if (!m_port.isOpen())
        m_nodeWatcher.start(devicePath());
}

qint64 TtySerialPort::inBufferCount() const
{
    return m_port.isOpen() ? m_port.bytesAvailable() : 0;
}

void TtySerialPort::discardInput()
{
    if (!m_port.isOpen())
        return;
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
}

QByteArray TtySerialPort::input(qint64 maxBytes)
{
    if (!m_port.isOpen())
        return {};
    return maxBytes < 0 ? m_port.readAll() : m_port.read(maxBytes);
}

int TtySerialPort::outBufferCount() const
{
    if (!m_port.isOpen())
        return 0;
    return int(qMin<qint64>(m_port.bytesToWrite(), m_outBufferSize));
}

void TtySerialPort::output(const QByteArray &bytes)
{
    if (!m_port.isOpen() || bytes.isEmpty())
        return;
    qsizetype taken = 0;
    // While QSerialPort has nothing to send the device takes what it can at
    // once: QSerialPort would only start writing on the next pass of the
    // event loop, after a copy. Not while QSerialPort is sending or telling
    // of it: it writes on when the signal returns, without waiting for room,
    // and takes a full device for a failed one.
    if (!m_portSending) {
        const ssize_t written = ::write(int(m_port.handle()), bytes.constData(), size_t(bytes.size()));
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            loseDevice(QStringLiteral("%1 stopped working: %2").arg(devicePath(), qt_error_string(errno)));
            return;
        }
        taken = qMax<qsizetype>(written, 0);
    }
    if (taken == bytes.size())
        return;
    // The rest waits in QSerialPort's queue for the device to have room.
    const QByteArray rest = taken == 0 ? bytes : bytes.sliced(taken);
    if (m_port.write(rest) < 0) {
        loseDevice(QStringLiteral("%1 stopped working: %2").arg(devicePath(), m_port.errorString()));
        return;
    }
    m_portSending = true;
    m_unsent.append(rest);
}

void TtySerialPort::discardOutput()
{
    if (!m_port.isOpen())
        return;
    m_port.clear(QSerialPort::Output);
    m_unsent.clear();
    m_portSending = false;
}

bool TtySerialPort::setModemLine(ModemLine line, bool on)
{
    // ioctl directly: the errno tells a device without the line (ENOTTY,
    // EINVAL) from one that failed, and QSerialPort would keep an error set.
    if (!m_port.isOpen())
        return false;
    int bits = line == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
    return ::ioctl(int(m_port.handle()), on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool TtySerialPort::setBreak(bool on)
{
    if (!m_port.isOpen())
        return false;
    // A pty takes TIOCSBRK without a word but has no line to send it on.
    if (isPseudoTerminal(devicePath()))
        return false;
    return ::ioctl(int(m_port.handle()), on ? TIOCSBRK : TIOCCBRK) == 0;
}

std::optional<QSerialPort::PinoutSignals> TtySerialPort::modemLines() const
{
    int bits = 0;
    if (!m_port.isOpen() || ::ioctl(int(m_port.handle()), TIOCMGET, &bits) != 0)
        return std::nullopt;
    QSerialPort::PinoutSignals lines;
    lines.setFlag(QSerialPort::DataTerminalReadySignal, bits & TIOCM_DTR);
    lines.setFlag(QSerialPort::RequestToSendSignal, bits & TIOCM_RTS);
    lines.setFlag(QSerialPort::ClearToSendSignal, bits & TIOCM_CTS);
    lines.setFlag(QSerialPort::DataSetReadySignal, bits & TIOCM_DSR);
    lines.setFlag(QSerialPort::DataCarrierDetectSignal, bits & TIOCM_CAR);
    lines.setFlag(QSerialPort::RingIndicatorSignal, bits & TIOCM_RNG);
    return lines;
}

void TtySerialPort::handleBytesWritten(qint64 bytes)
{
    m_unsent.drop(bytes);
    {
        const QScopedValueRollback<bool> sending(m_portSending, true);
        Q_EMIT outputWritten();
    }
    // QSerialPort ends its sending once this signal returns with nothing queued.
    m_portSending = m_port.bytesToWrite() > 0;
}

void TtySerialPort::handleError(QSerialPort::SerialPortError error)
{
    // A device that fails to read or write has gone (unplugged adapter,
    // hung-up pty) and would keep signalling; other errors are reported
    // through the return values of the calls that caused them.
    const bool deviceFailed = error == QSerialPort::ResourceError || error == QSerialPort::ReadError
        || error == QSerialPort::WriteError;
    if (!deviceFailed || !m_port.isOpen())
        return;
    const QString reason = QStringLiteral("%1 stopped working: %2").arg(devicePath(), m_port.errorString());
    // Closed from the event loop, not from inside QSerialPort's own signal.
    QMetaObject::invokeMethod(this, [this, reason] { loseDevice(reason); }, Qt::QueuedConnection);
}

void TtySerialPort::loseDevice(const QString &reason)
{
    if (!m_port.isOpen())
        return;
    m_port.close();
    m_port.clearError();
    m_portSending = false;
    m_errorString = reason;
    Q_EMIT deviceLost(reason);
}
