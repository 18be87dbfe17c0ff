/*
 * Writes a session's trace records to one file, either as a pcap capture or as text with a hex
 * dump. The file is kept under a size limit by moving it aside to a ".1" file and starting a new
 * one. write() formats the record, rotateIfFull() makes room and writeBytes() appends it. Any
 * failure closes the file and leaves the reason in m_error, and after that write() returns false.
 */
#include "TraceFile.h"

#include <QDateTime>
#include <QtEndian>

#include <chrono>
#include <cstring>

namespace {

constexpr quint32 kPcapMagic = 0xa1b2c3d4; // microsecond time stamps
constexpr int kBytesPerRow = 16;

QByteArray pcapFileHeader()
{
    // The 24-byte global header; bytes 8 to 15 (time zone and accuracy) stay zero.
    QByteArray header(24, '\0');
    char *p = header.data();
    qToLittleEndian<quint32>(kPcapMagic, p);
    qToLittleEndian<quint16>(2, p + 4); // version 2.4
    qToLittleEndian<quint16>(4, p + 6);
    qToLittleEndian<quint32>(65535 + 1024, p + 16); // snap length: a whole block with its header
    qToLittleEndian<quint32>(TraceFile::kPcapLinkType, p + 20);
    return header;
}

QString directionText(TraceFile::Direction direction)
{
    switch (direction) {
    case TraceFile::Direction::SerialToNetwork: return QStringLiteral("serial->net");
    case TraceFile::Direction::NetworkToSerial: return QStringLiteral("net->serial");
    case TraceFile::Direction::Event: break;
    }
    return QStringLiteral("event");
}

} // namespace

TraceFile::TraceFile(const QString &path, Format format, qint64 maxBytes)
    : m_file(path), m_format(format), m_maxBytes(qMax<qint64>(maxBytes, 4096))
{
}

bool TraceFile::open()
{
    // A pcap file is always truncated and gets a new header, while a text file is appended to, so
    // earlier records survive a restart.
    const bool fresh = m_format == Format::Pcap || !m_file.exists();
    const QIODevice::OpenMode mode = m_format == Format::Pcap ? QIODevice::WriteOnly | QIODevice::Truncate
                                                              : QIODevice::WriteOnly | QIODevice::Append;
    // Unbuffered: each write goes straight to the operating system instead of waiting in QFile's
    // buffer.
    if (!m_file.open(mode | QIODevice::Unbuffered)) {
        m_error = m_file.errorString();
        return false;
    }
    // A text file needs no header; a failed header write counts as a failed open.
    return !fresh || m_format != Format::Pcap || writeBytes(pcapFileHeader());
}

qint64 TraceFile::nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

bool TraceFile::write(Direction direction, const QString &session, const QString &peer, QByteArrayView bytes,
                      qint64 whenUs)
{
    if (!m_file.isOpen())
        return false;
    QByteArray record;
    if (m_format == Format::Pcap)
        record = pcapRecord(direction, peer, bytes, whenUs);
    else if (direction == Direction::Event)
        record = recordText(direction, session, peer, bytes, whenUs).toUtf8();
    else
        record = recordHead(direction, session, peer, bytes.size(), whenUs).toUtf8() + hexDumpBytes(bytes);
    // Nothing is written when rotation fails.
    return rotateIfFull(record.size()) && writeBytes(record);
}

bool TraceFile::rotateIfFull(qint64 recordSize)
{
    // Room is made only when the record does not fit; an empty file takes even a record larger
    // than the limit, so that record is still written.
    if (m_file.size() + recordSize <= m_maxBytes || m_file.size() == 0)
        return true;
    const QString path = m_file.fileName();
    const QString old = path + QStringLiteral(".1");
    // Only one old file is kept: the previous ".1" file is removed, the current file takes its
    // name, and open() starts a new file under the original path.
    m_file.close();
    QFile::remove(old);
    if (!QFile::rename(path, old)) {
        m_error = QStringLiteral("cannot move %1 aside").arg(path);
        return false;
    }
    return open();
}

bool TraceFile::writeBytes(const QByteArray &bytes)
{
    if (m_file.write(bytes) == bytes.size())
        return true;
    m_error = m_file.errorString();
    m_file.close();
    return false;
}

QByteArray TraceFile::pcapRecord(Direction direction, const QString &peer, QByteArrayView bytes,
                                 qint64 whenUs) const
{
    const QByteArray peerText = peer.toLatin1().left(kPcapPeerSize);
    const qsizetype size = kPcapHeaderSize + bytes.size();
    // A 16-byte record header, followed by kPcapHeaderSize bytes of pseudo-header and then the
    // data.
    QByteArray record(16 + kPcapHeaderSize, '\0');
    char *p = record.data();
    // The time is split into seconds and microseconds, e.g. 2,500,000 µs gives 2 and 500000. The
    // captured and original lengths are equal because nothing is cut.
    qToLittleEndian<quint32>(quint32(whenUs / 1000000), p);
    qToLittleEndian<quint32>(quint32(whenUs % 1000000), p + 4);
    qToLittleEndian<quint32>(quint32(size), p + 8);
    qToLittleEndian<quint32>(quint32(size), p + 12);
    // Pseudo-header: the direction in its first byte, the second byte zero, the peer text's length
    // big-endian in the next two, then the peer text cut to kPcapPeerSize.
    p[16] = char(direction);
    qToBigEndian<quint16>(quint16(peerText.size()), p + 18);
    std::memcpy(p + 20, peerText.constData(), size_t(peerText.size()));
    record.append(bytes.data(), bytes.size());
    return record;
}

QString TraceFile::recordHead(Direction direction, const QString &session, const QString &peer,
                              qsizetype size, qint64 whenUs)
{
    // Local time is looked up once a second, not once a record.
    static thread_local qint64 lastSecond = -1;
    static thread_local QString lastSecondText;
    if (whenUs / 1000000 != lastSecond) {
        lastSecond = whenUs / 1000000;
        lastSecondText = QDateTime::fromSecsSinceEpoch(lastSecond).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss."));
    }
    // The cached text ends in "." so the microseconds follow it zero-padded to six digits, e.g. 42
    // µs becomes "000042".
    QString head = lastSecondText
                   + QStringLiteral("%1 ").arg(whenUs % 1000000, 6, 10, QLatin1Char('0'))
                   + session + u' ' + directionText(direction);
    if (!peer.isEmpty())
        head += u' ' + peer;
    // An event head ends in ": " before its text; a data head ends its line with the byte count,
    // and the hex dump follows.
    return direction == Direction::Event ? head + QStringLiteral(": ") : head + QStringLiteral(" %1 bytes\n").arg(size);
}

QString TraceFile::recordText(Direction direction, const QString &session, const QString &peer,
                              QByteArrayView bytes, qint64 whenUs)
{
    const QString head = recordHead(direction, session, peer, bytes.size(), whenUs);
    if (direction == Direction::Event)
        return head + QString::fromUtf8(bytes) + u'\n';
    return head + hexDump(bytes);
}

QString TraceFile::hexDump(QByteArrayView bytes)
{
    return QString::fromLatin1(hexDumpBytes(bytes));
}

QByteArray TraceFile::hexDumpBytes(QByteArrayView bytes)
{
    // Built byte by byte: a trace of a busy line formats megabytes a second.
    static constexpr char kHex[] = "0123456789abcdef";
    constexpr int kHexWidth = 3 * kBytesPerRow;
    QByteArray dump;
    dump.reserve((bytes.size() / kBytesPerRow + 1) * (kHexWidth + kBytesPerRow + 16));
    for (qsizetype row = 0; row < bytes.size(); row += kBytesPerRow) {
        // Offsets get at least four hex digits and more as needed, e.g. row 0x10 prints "0010" and
        // row 0x10000 prints "10000".
        int digits = 4;
        while (digits < 16 && (quint64(row) >> (4 * digits)) != 0)
            ++digits;
        for (int d = digits - 1; d >= 0; --d)
            dump += kHex[(quint64(row) >> (4 * d)) & 0xf];
        dump += "  ";
        const qsizetype count = qMin<qsizetype>(kBytesPerRow, bytes.size() - row);
        // A short last row is padded with blanks so its text column lines up, e.g. 20 bytes give
        // one full row and one row with 4 cells and 12 blank ones.
        for (qsizetype i = 0; i < kBytesPerRow; ++i) {
            if (i < count) {
                const uchar c = uchar(bytes[row + i]);
                dump += kHex[c >> 4];
                dump += kHex[c & 0xf];
                dump += ' ';
            } else {
                dump += "   ";
            }
        }
        dump += " |";
        for (qsizetype i = 0; i < count; ++i) {
            const uchar c = uchar(bytes[row + i]);
            // Only printable ASCII, 0x20 to 0x7e, is shown as itself; every other byte appears as
            // '.'.
            dump += c >= 0x20 && c < 0x7f ? char(c) : '.';
        }
        dump += "|\n";
    }
    return dump;
}
