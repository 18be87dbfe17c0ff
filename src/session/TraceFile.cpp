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
    const bool fresh = m_format == Format::Pcap || !m_file.exists();
    const QIODevice::OpenMode mode = m_format == Format::Pcap ? QIODevice::WriteOnly | QIODevice::Truncate
                                                              : QIODevice::WriteOnly | QIODevice::Append;
    if (!m_file.open(mode | QIODevice::Unbuffered)) {
        m_error = m_file.errorString();
        return false;
    }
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
    const QByteArray record = m_format == Format::Pcap ? pcapRecord(direction, peer, bytes, whenUs)
                                                       : recordText(direction, session, peer, bytes, whenUs).toUtf8();
    return rotateIfFull(record.size()) && writeBytes(record);
}

bool TraceFile::rotateIfFull(qint64 recordSize)
{
    if (m_file.size() + recordSize <= m_maxBytes || m_file.size() == 0)
        return true;
    const QString path = m_file.fileName();
    const QString old = path + QStringLiteral(".1");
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
    QByteArray record(16 + kPcapHeaderSize, '\0');
    char *p = record.data();
    qToLittleEndian<quint32>(quint32(whenUs / 1000000), p);
    qToLittleEndian<quint32>(quint32(whenUs % 1000000), p + 4);
    qToLittleEndian<quint32>(quint32(size), p + 8);
    qToLittleEndian<quint32>(quint32(size), p + 12);
    p[16] = char(direction);
    qToBigEndian<quint16>(quint16(peerText.size()), p + 18);
    std::memcpy(p + 20, peerText.constData(), size_t(peerText.size()));
    record.append(bytes.data(), bytes.size());
    return record;
}

QString TraceFile::recordHead(Direction direction, const QString &session, const QString &peer,
                              qsizetype size, qint64 whenUs)
{
    const QDateTime second = QDateTime::fromSecsSinceEpoch(whenUs / 1000000);
    QString head = second.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss."))
                   + QStringLiteral("%1 ").arg(whenUs % 1000000, 6, 10, QLatin1Char('0'))
                   + session + u' ' + directionText(direction);
    if (!peer.isEmpty())
        head += u' ' + peer;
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
    QString dump;
    for (qsizetype row = 0; row < bytes.size(); row += kBytesPerRow) {
        const QByteArrayView chunk = bytes.sliced(row, qMin<qsizetype>(kBytesPerRow, bytes.size() - row));
        QString hex;
        QString ascii;
        for (const char c : chunk) {
            hex += QStringLiteral("%1 ").arg(uchar(c), 2, 16, QLatin1Char('0'));
            ascii += uchar(c) >= 0x20 && uchar(c) < 0x7f ? QChar::fromLatin1(c) : QLatin1Char('.');
        }
        dump += QStringLiteral("%1  %2 |%3|\n").arg(row, 4, 16, QLatin1Char('0')).arg(hex, -3 * kBytesPerRow, QLatin1Char(' ')).arg(ascii);
    }
    return dump;
}
