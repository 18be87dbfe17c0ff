/*
 * Implements the Telnet side of RFC 2217 for one connection, without a socket. decode() runs a
 * byte-by-byte parser whose state lasts across calls, so a command split between two reads still
 * joins up. Negotiation replies collect in m_answers and finished COM-PORT-OPTION subnegotiations
 * collect in m_commands until the caller takes them. The static helpers build outgoing
 * subnegotiations and translate serial settings to and from their wire codes.
 */
#include "TelnetComPort.h"

namespace {

// Telnet command bytes: IAC starts every command, WILL, WONT, DO and DONT are the negotiation
// verbs, and SB ... SE enclose a subnegotiation.
constexpr quint8 kIac = 255;
constexpr quint8 kDont = 254;
constexpr quint8 kDo = 253;
constexpr quint8 kWont = 252;
constexpr quint8 kWill = 251;
constexpr quint8 kSb = 250;
constexpr quint8 kSe = 240;

constexpr quint8 kBinary = 0;
constexpr quint8 kSuppressGoAhead = 3;
constexpr quint8 kComPortOption = 44;

// No command is longer than a 4-byte speed or a signature text; a peer that
// never ends a subnegotiation must not grow memory.
constexpr qsizetype kMaxSubnegotiation = 256;

bool supported(quint8 option)
{
    return option == kBinary || option == kSuppressGoAhead || option == kComPortOption;
}

QByteArray sequence(std::initializer_list<quint8> bytes)
{
    QByteArray result;
    for (const quint8 byte : bytes)
        result.append(char(byte));
    return result;
}

} // namespace

TelnetComPort::TelnetComPort(Side side)
    : m_mode(side == Side::Client ? Mode::Telnet : Mode::Undecided)
{
    // A client sends opening() itself, so its own WILL BINARY, WILL COM-PORT-OPTION and DO BINARY
    // are marked here already; the peer's reply then finds the bit set and gets no second answer.
    if (side == Side::Client) {
        // What opening() asks for is not asked again when the peer agrees.
        m_weDo.set(kBinary);
        m_weDo.set(kComPortOption);
        m_theyDo.set(kBinary);
    }
}

QByteArray TelnetComPort::opening()
{
    return sequence({ kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kComPortOption });
}

QByteArray TelnetComPort::decode(QByteArrayView bytes)
{
    if (m_mode == Mode::Undecided && !bytes.isEmpty())
        m_mode = quint8(bytes.front()) == kIac ? Mode::Telnet : Mode::Raw;
    if (m_mode != Mode::Telnet)
        return bytes.toByteArray();
    QByteArray data;
    data.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = quint8(c);
        switch (m_parse) {
        case Parse::Data:
            if (byte == kIac)
                m_parse = Parse::Iac;
            else
                data.append(c);
            break;
        case Parse::Iac:
            m_parse = Parse::Data;
            if (byte == kIac) {
                // A doubled IAC is a data byte 255, e.g. 41 FF FF 42 decodes to 41 FF 42.
                data.append(c);
            } else if (byte >= kWill && byte <= kDont) {
                m_verb = byte;
                m_parse = Parse::Verb;
            } else if (byte == kSb) {
                m_sub.clear();
                m_parse = Parse::Sub;
            } // other commands (NOP, go-ahead, …) mean nothing on a serial line
            break;
        case Parse::Verb:
            negotiate(m_verb, byte);
            m_parse = Parse::Data;
            break;
        case Parse::Sub:
            if (byte == kIac)
                m_parse = Parse::SubIac;
            else if (m_sub.size() < kMaxSubnegotiation)
                m_sub.append(c);
            break;
        case Parse::SubIac:
            if (byte == kIac) {
                if (m_sub.size() < kMaxSubnegotiation)
                    m_sub.append(c);
                m_parse = Parse::Sub;
            } else {
                // IAC SE ends it; anything else ends a broken one as well.
                if (byte == kSe)
                    finishSubnegotiation();
                m_parse = Parse::Data;
            }
            break;
        }
    }
    return data;
}

void TelnetComPort::answer(quint8 verb, quint8 option)
{
    m_answers += sequence({ kIac, verb, option });
}

void TelnetComPort::negotiate(quint8 verb, quint8 option)
{
    // Each side answers only a change of state, so two ends never loop.
    switch (verb) {
    case kWill:
        if (!supported(option)) {
            answer(kDont, option);
            return;
        }
        // A WILL for a supported option is answered with DO only when the bit was clear, e.g. a
        // peer's WILL BINARY after the client's DO BINARY is taken silently.
        if (!m_theyDo.test(option))
            answer(kDo, option);
        m_theyDo.set(option);
        break;
    case kDo:
        if (!supported(option)) {
            answer(kWont, option);
            return;
        }
        if (!m_weDo.test(option))
            answer(kWill, option);
        m_weDo.set(option);
        break;
    case kWont:
        if (m_theyDo.test(option))
            answer(kDont, option);
        m_theyDo.reset(option);
        return;
    case kDont:
        if (m_weDo.test(option))
            answer(kWont, option);
        m_weDo.reset(option);
        return;
    default:
        return;
    }
    // The first agreement on COM-PORT-OPTION, by WILL or by DO, enables it and raises the flag
    // that takeComPortStarted() returns once. A later WONT or DONT returns above and leaves it
    // enabled.
    if (option == kComPortOption && !m_comPortEnabled) {
        m_comPortEnabled = true;
        m_comPortStarted = true;
    }
}

void TelnetComPort::finishSubnegotiation()
{
    // m_sub holds the option byte, the command code and the value, with IACs already undone;
    // anything shorter, or any other option, is dropped.
    if (m_sub.size() >= 2 && quint8(m_sub[0]) == kComPortOption)
        m_commands.append(Command { quint8(m_sub[1]), m_sub.mid(2) });
    m_sub.clear();
}

QList<TelnetComPort::Command> TelnetComPort::takeCommands()
{
    // Hands over the pending list and leaves an empty one, so each command is given out once.
    return std::exchange(m_commands, {});
}

QByteArray TelnetComPort::takeAnswers()
{
    return std::exchange(m_answers, {});
}

bool TelnetComPort::takeComPortStarted()
{
    return std::exchange(m_comPortStarted, false);
}

QByteArray TelnetComPort::encodeData(const QByteArray &data) const
{
    // Undecided and raw connections, and data without a byte 255, go out unchanged.
    if (m_mode != Mode::Telnet || !data.contains(char(kIac)))
        return data;
    QByteArray escaped;
    escaped.reserve(data.size() + data.count(char(kIac)));
    for (const char c : data) {
        escaped.append(c);
        if (quint8(c) == kIac)
            escaped.append(c);
    }
    return escaped;
}

QByteArray TelnetComPort::command(quint8 code, QByteArrayView value)
{
    // The code byte goes unescaped, while IACs in the value are doubled, e.g. SetBaudRate with
    // 9600 gives FF FA 2C 01 00 00 25 80 FF F0.
    QByteArray bytes = sequence({ kIac, kSb, kComPortOption, code });
    for (const char c : value) {
        bytes.append(c);
        if (quint8(c) == kIac)
            bytes.append(c);
    }
    return bytes + sequence({ kIac, kSe });
}

QByteArray TelnetComPort::baudRateValue(qint32 baudRate)
{
    // Big-endian, e.g. 9600 is 0x00002580, which travels as 00 00 25 80.
    const auto rate = quint32(baudRate);
    return sequence({ quint8(rate >> 24), quint8(rate >> 16), quint8(rate >> 8), quint8(rate) });
}

std::optional<qint32> TelnetComPort::baudRateFrom(const QByteArray &value)
{
    if (value.size() != 4)
        return std::nullopt;
    quint32 rate = 0;
    for (const char c : value)
        rate = (rate << 8) | quint8(c);
    // Four bytes above qint32's maximum, such as FF FF FF FF, are refused rather than turned
    // negative.
    if (rate > quint32(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(rate);
}

quint8 TelnetComPort::parityCode(QSerialPort::Parity parity)
{
    switch (parity) {
    case QSerialPort::OddParity: return 2;
    case QSerialPort::EvenParity: return 3;
    case QSerialPort::MarkParity: return 4;
    case QSerialPort::SpaceParity: return 5;
    // NoParity and any parity not listed travel as 1.
    default: return 1;
    }
}

std::optional<QSerialPort::Parity> TelnetComPort::parityFrom(quint8 code)
{
    switch (code) {
    case 1: return QSerialPort::NoParity;
    case 2: return QSerialPort::OddParity;
    case 3: return QSerialPort::EvenParity;
    case 4: return QSerialPort::MarkParity;
    case 5: return QSerialPort::SpaceParity;
    default: return std::nullopt;
    }
}

quint8 TelnetComPort::stopSizeCode(QSerialPort::StopBits stopBits)
{
    switch (stopBits) {
    case QSerialPort::TwoStop: return 2;
    case QSerialPort::OneAndHalfStop: return 3;
    // OneStop and any other value travel as 1.
    default: return 1;
    }
}

std::optional<QSerialPort::StopBits> TelnetComPort::stopBitsFrom(quint8 code)
{
    switch (code) {
    case 1: return QSerialPort::OneStop;
    case 2: return QSerialPort::TwoStop;
    case 3: return QSerialPort::OneAndHalfStop;
    default: return std::nullopt;
    }
}

quint8 TelnetComPort::flowCode(QSerialPort::FlowControl flow)
{
    switch (flow) {
    case QSerialPort::SoftwareControl: return FlowXonXoff;
    case QSerialPort::HardwareControl: return FlowHardware;
    default: return FlowNone;
    }
}

QByteArray TelnetComPort::settingsCommands(const SerialLineSettings &line, quint8 offset)
{
    // The offset selects client codes (0) or server codes (kServerOffset); the five commands go
    // out in one buffer, in this order.
    return command(SetBaudRate + offset, baudRateValue(line.baudRate))
        + command(SetDataSize + offset, sequence({ quint8(line.dataBits) }))
        + command(SetParity + offset, sequence({ parityCode(line.parity) }))
        + command(SetStopSize + offset, sequence({ stopSizeCode(line.stopBits) }))
        + command(SetControl + offset, sequence({ flowCode(line.flowControl) }));
}
