#include "JournalStream.h"

#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// The journal's native protocol: one datagram to its socket, a field per
// line ("NAME=value"); a value with a line break goes as "NAME", a line
// break, its length as 64-bit little endian, the value and a line break.
// Written here instead of linking libsystemd, which with its compression and
// crypto libraries would cost the daemon about 1 MB.
void appendField(QByteArray &datagram, const QByteArray &name, const QByteArray &value)
{
    if (!value.contains('\n')) {
        datagram += name + '=' + value + '\n';
        return;
    }
    char length[8];
    qToLittleEndian<quint64>(quint64(value.size()), length);
    datagram += name + '\n' + QByteArray(length, 8) + value + '\n';
}

bool sendToJournal(const QByteArray &datagram)
{
    static const char kSocket[] = "/run/systemd/journal/socket";
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, kSocket, sizeof kSocket);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool sent = ::sendto(fd, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr *>(&address), sizeof address)
                      == ssize_t(datagram.size());
    ::close(fd);
    return sent;
}

} // namespace

bool stderrIsJournal()
{
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = stream.indexOf(':');
    if (colon <= 0)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
    struct stat info {};
    return deviceOk && inodeOk && ::fstat(2, &info) == 0 && qulonglong(info.st_dev) == device
        && qulonglong(info.st_ino) == inode;
}

bool writeJournalEntry(const QString &message, int priority,
                       const QList<QPair<QByteArray, QByteArray>> &fields)
{
    QByteArray datagram;
    appendField(datagram, "MESSAGE", message.toUtf8());
    appendField(datagram, "PRIORITY", QByteArray::number(priority));
    appendField(datagram, "SYSLOG_IDENTIFIER", "velloca");
    for (const auto &[name, value] : fields)
        appendField(datagram, name, value);
    return sendToJournal(datagram);
}
