/*
 * Turns each session's status-line changes into one tagged line, sent to the journal when stderr
 * is one and to stderr otherwise. Sessions present at construction are watched at once, and later
 * ones through sessionAdded. The object is a child of the manager.
 */
#include "StatusLineOutput.h"

#include "platform/JournalStream.h"
#include "session/SessionEngine.h"
#include "session/SessionManager.h"

#include <cstdio>
#include <syslog.h>

StatusLineOutput::StatusLineOutput(SessionManager *manager)
    : QObject(manager), m_manager(manager), m_toJournal(stderrIsJournal())
{
    for (SessionEngine *session : manager->sessions())
        watch(session);
    connect(manager, &SessionManager::sessionAdded, this, &StatusLineOutput::watch);
}

void StatusLineOutput::watch(SessionEngine *session)
{
    connect(session, &SessionEngine::statusLineChanged, this,
            [this, session](int, const QString &text) { write(session, text); });
}

void StatusLineOutput::write(SessionEngine *session, const QString &text)
{
    // The number is the session's current position plus one, so it follows the list order at the
    // moment of writing; a session no longer listed gets 0.
    const int number = int(m_manager->sessions().indexOf(session)) + 1;
    const QString connector = session->commandTopic();
    const QString message = QStringLiteral("Session%1 %2: %3").arg(number).arg(connector, text);
    if (m_toJournal
        && writeJournalEntry(message, LOG_INFO, { { "VELLOCA_SESSION", QByteArray::number(number) },
                                                  { "VELLOCA_CONNECTOR", connector.toUtf8() } }))
        return;
    const QByteArray line = (message + u'\n').toUtf8();
    // One write per line, so lines of several writers do not interleave.
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
