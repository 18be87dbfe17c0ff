#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

// One record as the live monitor receives it.
struct TraceRecord;

// What went over a session, written as it happens: each block in either
// direction and the events that explain them (activation, clients coming and
// going, the device lost and back, line settings). Text traces are a classic
// hex + ASCII dump; pcap traces open in Wireshark.
//
// The file rotates at a size limit, keeping one old file ("<name>.1"), so a
// forgotten trace never fills the disk. A write that fails (a full disk)
// closes the trace: the caller stops tracing and says so, the bridge goes on.
class TraceFile
{
public:
    enum class Format { Text, Pcap };
    enum class Direction { SerialToNetwork, NetworkToSerial, Event };

    // Link-layer type of pcap traces (the first of the "user" types) and the
    // fixed header of kPcapHeaderSize bytes in front of each packet's data:
    // direction (0 serial->net, 1 net->serial, 2 event), a zero byte, the
    // peer text's length (big endian) and the peer text ("address:port",
    // may be empty) padded with zero bytes to kPcapPeerSize. A fixed size
    // lets Wireshark's DLT_USER setting strip it.
    static constexpr quint32 kPcapLinkType = 147;
    static constexpr int kPcapPeerSize = 48;
    static constexpr int kPcapHeaderSize = 4 + kPcapPeerSize;

    TraceFile(const QString &path, Format format, qint64 maxBytes);

    // Microseconds since the epoch, the time stamps of the records.
    static qint64 nowUs();

    // Opens (appending to a text trace, starting a pcap trace anew).
    bool open();
    bool isOpen() const { return m_file.isOpen(); }
    void close() { m_file.close(); }
    QString path() const { return m_file.fileName(); }
    QString errorString() const { return m_error; }

    // One record; false (and closed) when it could not be written.
    bool write(Direction direction, const QString &session, const QString &peer, QByteArrayView bytes,
               qint64 whenUs = nowUs());

    // The first line of a record: time, session, direction, peer, size.
    static QString recordHead(Direction direction, const QString &session, const QString &peer,
                              qsizetype size, qint64 whenUs);
    // The text form of one record, as the file and the monitor show it.
    static QString recordText(Direction direction, const QString &session, const QString &peer,
                              QByteArrayView bytes, qint64 whenUs);
    // Rows of 16 bytes: offset, hex, then the printable ASCII.
    static QString hexDump(QByteArrayView bytes);
    static QByteArray hexDumpBytes(QByteArrayView bytes);

private:
    bool rotateIfFull(qint64 recordSize);
    bool writeBytes(const QByteArray &bytes);
    QByteArray pcapRecord(Direction direction, const QString &peer, QByteArrayView bytes, qint64 whenUs) const;

    QFile m_file;
    Format m_format;
    qint64 m_maxBytes;
    QString m_error;
};

struct TraceRecord
{
    TraceFile::Direction direction = TraceFile::Direction::Event;
    QString peer;
    QByteArray bytes; // the block, or an event's text
    qint64 whenUs = 0;
};
