#pragma once

#include <QObject>

class SessionEngine;
class SessionManager;

// Headless nobody sees the status lines: every change is written as one
// line, prefixed with the session, "Session2 COM3: TCP/IP Status:
// Connected (1)". Under systemd it goes to the journal with the session's
// number and connector as fields; otherwise to stderr.
class StatusLineOutput : public QObject
{
    Q_OBJECT
public:
    explicit StatusLineOutput(SessionManager *manager);

private:
    void watch(SessionEngine *session);
    void write(SessionEngine *session, const QString &text);

    SessionManager *m_manager;
    bool m_toJournal;
};
