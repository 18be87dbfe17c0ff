#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Messages for the systemd journal. A service's stderr is usually a stream
// into the journal; writing there directly instead keeps fields a search
// can select by (journalctl VELLOCA_SESSION=2).

// True when stderr is the journal's stream: systemd puts its device and
// inode numbers in JOURNAL_STREAM, and they match stderr's.
bool stderrIsJournal();

// One entry, "NAME=value" fields beside the message (names in upper case).
// False when the journal did not take it.
bool writeJournalEntry(const QString &message, int priority,
                       const QList<QPair<QByteArray, QByteArray>> &fields);
