#include "JournalStream.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <systemd/sd-journal.h>

#include <vector>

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
    QList<QByteArray> entries { "MESSAGE=" + message.toUtf8(), "PRIORITY=" + QByteArray::number(priority),
                                "SYSLOG_IDENTIFIER=velloca" };
    for (const auto &[name, value] : fields)
        entries << name + '=' + value;
    std::vector<iovec> parts;
    parts.reserve(size_t(entries.size()));
    for (QByteArray &entry : entries)
        parts.push_back({ entry.data(), size_t(entry.size()) });
    return ::sd_journal_sendv(parts.data(), int(parts.size())) == 0;
}
