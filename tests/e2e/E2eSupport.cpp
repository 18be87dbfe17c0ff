/*
 * Shared helpers for the end-to-end tests: a free loopback port, recognisable byte patterns, INI
 * session sections for the program's configuration, reading values back from saved INI text, byte
 * comparisons with a short failure message, and predicates that pick one server session's log
 * lines. None of them keeps state between calls.
 */
#include "E2eSupport.h"

#include "support/Wait.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace e2e {

quint16 freeTcpPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a port. It is closed again so the program can bind it, and 0
    // means listening failed, which callers treat as no port.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QByteArray allByteValues(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // The seed shifts every block. With seed 5, byte 0 is (0*167 + 5*31) & 0xFF = 155, while
        // with seed 0 byte 256 starts the second block at 31.
        const int block = i / 256 + seed;
        // 167 is odd, so each block is a permutation of 0..255.
        bytes[i] = char(((i % 256) * 167 + block * 31) & 0xFF);
    }
    return bytes;
}

QString serverSessionSection(int number, int connector, quint16 port, bool autoActivate, bool virtualPort)
{
    return QStringLiteral("[Session%1]\r\n"
                          "Connector=%2\r\n"
                          "BaudRate=6\r\n"
                          "TCPOption=1\r\n"
                          "LocalIP=127.0.0.1\r\n"
                          "IPAddress=127.0.0.1\r\n"
                          "PortNumber=%3\r\n"
                          "AutoActivate=%4\r\n"
                          "BufferSerialData=0\r\n"
                          "WaitForCr=0\r\n"
                          "AllowMultiConnect=1\r\n"
                          "ServerSerialOptions=0\r\n")
        .arg(number)
        .arg(connector)
        .arg(port)
        .arg(autoActivate ? 1 : 0)
        + (virtualPort ? QStringLiteral("CreateVirtualPort=1\r\n") : QString());
}

std::unique_ptr<QTcpSocket> connectedClient(quint16 port)
{
    auto client = std::make_unique<QTcpSocket>();
    client->connectToHost(QHostAddress::LocalHost, port);
    // Returns once the socket is connected, or unconnected again after a refusal, so the caller
    // must check state() itself.
    waitUntil([&] { return client->state() == QAbstractSocket::ConnectedState
                           || client->state() == QAbstractSocket::UnconnectedState; });
    return client;
}

QString iniValue(const QString &text, const QString &section, const QString &key)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    bool inSection = false;
    const QStringList lines = text.split(lineBreak);
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Each header decides afresh whether the lines after it belong to the wanted section,
            // so lines before any header never match, and "[ session1 ]" matches Session1.
            inSection = line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || line.startsWith(u';'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // equals > 0 skips lines that begin with '='. The first matching key wins, so "
        // AutoActivate = 1 " yields "1".
        if (equals > 0 && line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

::testing::AssertionResult sameBytes(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    qsizetype at = 0;
    // When one array is a prefix of the other, the offset is the shorter length, e.g. 3 for 3
    // bytes against 5.
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << "got " << actual.size() << " bytes, expected " << expected.size()
                                         << "; first difference at offset " << at;
}

std::function<bool(const QString &)> serverLogLine(const QString &message, quint16 port)
{
    const QString ending = QStringLiteral("Server Mode, Local Port: %1").arg(port);
    // Requiring the line to end with this port keeps the status lines of another session from
    // matching.
    return [message, ending](const QString &line) { return line.contains(message) && line.endsWith(ending); };
}

} // namespace e2e
