/*
 * Exercises TraceFile, which records session data either as text hex dumps or as pcap records. A
 * text trace is rotated when it passes its size limit. The tests also cover the bridge when its
 * trace cannot be written: the trace closes and reports an error while the data keeps flowing both
 * ways.
 */
#include "BridgeFixture.h"

#include "config/ConfigurationFile.h"
#include "session/TraceFile.h"
#include "support/Files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

TEST(TraceFileTest, TextRecordsDumpEveryByteAndRotationKeepsOneOldFile)
{
    QByteArray block;
    // The bytes run 0, 13, 26 and on up to 19*13 = 247 (0xf7), a mix of control, printable and
    // high values.
    for (int i = 0; i < 20; ++i)
        block += char(i * 13);
    // The time is given in microseconds since the epoch. Only the end of the header line, from the
    // .123456 fraction on, is compared.
    const QString text = TraceFile::recordText(TraceFile::Direction::NetworkToSerial, QStringLiteral("Session2"),
                                               QStringLiteral("127.0.0.1:50312"), block, 1'700'000'000'123'456);
    const QStringList lines = text.split(u'\n');
    // The four parts are a header, a full row of 16 bytes, a row of 4, and the empty text after
    // the final newline.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(".123456 Session2 net->serial 127.0.0.1:50312 20 bytes")))
        << qPrintable(lines[0]);
    // Each row holds the offset in hex, up to 16 bytes in hex, then the bytes as characters, with
    // any non-printable one shown as '.'.
    EXPECT_EQ(lines[1], QStringLiteral("0000  00 0d 1a 27 34 41 4e 5b 68 75 82 8f 9c a9 b6 c3  |...'4AN[hu......|"));
    // The short row is padded so that its character column lines up with a full row.
    EXPECT_EQ(lines[2], QStringLiteral("0010  d0 dd ea f7                                      |....|"));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("trace-Session1.txt"));
    TraceFile trace(path, TraceFile::Format::Text, 4096);
    ASSERT_TRUE(trace.open());
    // 200 records of 16 bytes pass the 4096-byte limit more than once. Even so, only one old file,
    // ".1", is kept beside the trace.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(trace.write(TraceFile::Direction::SerialToNetwork, QStringLiteral("Session1"), {},
                                QByteArray(16, char('A' + i % 26))));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2) << "the trace and one old file";
    EXPECT_LE(fileBytes(path).size(), 4096);
    // The rotated file begins with a record header, and that header starts with the current year.
    EXPECT_TRUE(fileBytes(path + QStringLiteral(".1")).startsWith(QByteArray::number(QDateTime::currentDateTime().date().year())));
}

TEST(TraceFileTest, PcapRecordsCarryDirectionPeerAndData)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("trace-Session1.pcap"));
    TraceFile trace(path, TraceFile::Format::Pcap, 1 << 20);
    ASSERT_TRUE(trace.open());
    ASSERT_TRUE(trace.write(TraceFile::Direction::NetworkToSerial, QStringLiteral("Session1"),
                            QStringLiteral("[::1]:4000"), QByteArray("\xff\x00\x01", 3), 1'700'000'000'000'042));
    const QByteArray bytes = fileBytes(path);
    // The file holds a 24-byte global header, a 16-byte record header, the trace's own header of
    // kPcapHeaderSize, then the 3 data bytes.
    ASSERT_EQ(bytes.size(), 24 + 16 + TraceFile::kPcapHeaderSize + 3);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData()), 0xa1b2c3d4u);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 20), TraceFile::kPcapLinkType);
    const char *packet = bytes.constData() + 24;
    // The 42 microseconds of the timestamp land in the record header's microsecond field at offset
    // 4; offset 8 holds the captured length.
    EXPECT_EQ(qFromLittleEndian<quint32>(packet + 4), 42u) << "microseconds";
    EXPECT_EQ(qFromLittleEndian<quint32>(packet + 8), quint32(TraceFile::kPcapHeaderSize + 3));
    EXPECT_EQ(packet[16], 1) << "net->serial";
    // The peer text "[::1]:4000" follows its length, 10, stored as a big-endian 16-bit value.
    EXPECT_EQ(qFromBigEndian<quint16>(packet + 18), 10);
    EXPECT_EQ(QByteArray(packet + 20, 10), QByteArray("[::1]:4000"));
    EXPECT_EQ(QByteArray(packet + 16 + TraceFile::kPcapHeaderSize, 3), QByteArray("\xff\x00\x01", 3));
}

TEST_F(BridgeTest, ATraceThatCannotBeWrittenStopsAndTheBridgeLosesNothing)
{
    // A full disk closes the trace with its reason.
    TraceFile full(QStringLiteral("/dev/full"), TraceFile::Format::Text, 1 << 20);
    ASSERT_TRUE(full.open());
    EXPECT_FALSE(full.write(TraceFile::Direction::Event, QStringLiteral("Session1"), {}, "activated"));
    EXPECT_FALSE(full.isOpen());
    EXPECT_FALSE(full.errorString().isEmpty());

    engine->setTraced(true);
    activateServer();
    ASSERT_TRUE(engine->isTracing());
    auto client = connectClient();
    {
        // Inside this scope the file size limit makes the trace's writes fail while 64 KiB go each
        // way. The data still arrives in full.
        const FileSizeLimit full(16 * 1024);
        expectBothWaysAtOnce(*client, 1 << 16);
    }
    EXPECT_FALSE(engine->isTracing()) << "the trace stops, the bridge goes on";
    EXPECT_EQ(engine->currentConfiguration().options.Trace, 1) << "the option stays as the user set it";
}

} // namespace
