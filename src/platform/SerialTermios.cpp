/*
 * Converts between SerialLineSettings and the termios flags of a tty. Reading maps the output
 * speed through kSpeeds, then reads data size, parity (mark and space through CMSPAR), stop bits
 * and flow control. Writing clears those same bits before setting them from the settings and
 * leaves all other flags alone.
 */
#include "SerialTermios.h"

#include <array>
#include <utility>

namespace {

// B0 is paired with 0. The rate > 0 checks skip it in both directions.
constexpr std::array<std::pair<speed_t, qint32>, 31> kSpeeds { {
    { B50, 50 }, { B75, 75 }, { B110, 110 }, { B134, 134 }, { B150, 150 }, { B200, 200 },
    { B300, 300 }, { B600, 600 }, { B1200, 1200 }, { B1800, 1800 }, { B2400, 2400 },
    { B4800, 4800 }, { B9600, 9600 }, { B19200, 19200 }, { B38400, 38400 }, { B57600, 57600 },
    { B115200, 115200 }, { B230400, 230400 }, { B460800, 460800 }, { B500000, 500000 },
    { B576000, 576000 }, { B921600, 921600 }, { B1000000, 1000000 }, { B1152000, 1152000 },
    { B1500000, 1500000 }, { B2000000, 2000000 }, { B2500000, 2500000 }, { B3000000, 3000000 },
    { B3500000, 3500000 }, { B4000000, 4000000 }, { B0, 0 },
} };

} // namespace

SerialLineSettings lineSettingsFromTermios(const termios &settings, qint32 fallbackBaud)
{
    SerialLineSettings line;
    line.baudRate = fallbackBaud;
    const speed_t speed = ::cfgetospeed(&settings);
    // With no matching code the fallback stays, so B0 reads as fallbackBaud.
    for (const auto &[code, rate] : kSpeeds) {
        if (code == speed && rate > 0)
            line.baudRate = rate;
    }
    switch (settings.c_cflag & CSIZE) {
    case CS5: line.dataBits = QSerialPort::Data5; break;
    case CS6: line.dataBits = QSerialPort::Data6; break;
    case CS7: line.dataBits = QSerialPort::Data7; break;
    default: line.dataBits = QSerialPort::Data8; break;
    }
    if (!(settings.c_cflag & PARENB))
        line.parity = QSerialPort::NoParity;
    else if (settings.c_cflag & CMSPAR)
        line.parity = settings.c_cflag & PARODD ? QSerialPort::MarkParity : QSerialPort::SpaceParity;
    else
        line.parity = settings.c_cflag & PARODD ? QSerialPort::OddParity : QSerialPort::EvenParity;
    line.stopBits = settings.c_cflag & CSTOPB ? QSerialPort::TwoStop : QSerialPort::OneStop;
    // RTS/CTS takes precedence when XON is set as well.
    if (settings.c_cflag & CRTSCTS)
        line.flowControl = QSerialPort::HardwareControl;
    else if (settings.c_iflag & IXON)
        line.flowControl = QSerialPort::SoftwareControl;
    return line;
}

void putLineSettingsIntoTermios(const SerialLineSettings &line, termios &settings)
{
    // cfsetspeed sets input and output speed together. A rate missing from the table, such as
    // 250000, leaves the existing speed unchanged.
    for (const auto &[code, rate] : kSpeeds) {
        if (rate == line.baudRate && rate > 0)
            ::cfsetspeed(&settings, code);
    }
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static constexpr tcflag_t kSizes[] = { CS5, CS6, CS7, CS8 };
    // The clamp keeps the index between 0 and 3: Data5 gives kSizes[0], which is CS5.
    settings.c_cflag |= kSizes[qBound(5, int(line.dataBits), 8) - 5];
    switch (line.parity) {
    case QSerialPort::EvenParity: settings.c_cflag |= PARENB; break;
    case QSerialPort::OddParity: settings.c_cflag |= PARENB | PARODD; break;
    case QSerialPort::MarkParity: settings.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case QSerialPort::SpaceParity: settings.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    // termios holds only one or two stop bits, so OneAndHalfStop also sets CSTOPB.
    if (line.stopBits != QSerialPort::OneStop)
        settings.c_cflag |= CSTOPB;
    // IXON and IXOFF are cleared each time, so switching software flow control off takes effect.
    settings.c_iflag &= ~(IXON | IXOFF);
    if (line.flowControl == QSerialPort::HardwareControl)
        settings.c_cflag |= CRTSCTS;
    else if (line.flowControl == QSerialPort::SoftwareControl)
        settings.c_iflag |= IXON | IXOFF;
}
