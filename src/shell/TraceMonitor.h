#pragma once

#include "session/TraceFile.h"

#include <QTimer>
#include <QWidget>

#include <deque>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class SessionEngine;

// A live view of what goes over one session: the records its trace would
// hold, as they happen. It keeps the last kKeptRecords records and never
// slows the bridge: records arrive as signals, the view is brought up to date
// a few times a second, and records that arrive faster than it can show are
// left out of the view (never out of a trace file), which it says.
class TraceMonitor : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kKeptRecords = 10000;
    // Records shown per update; more arrived than that are left out.
    static constexpr int kShownPerUpdate = 500;

    explicit TraceMonitor(SessionEngine *engine, QWidget *parent = nullptr);
    ~TraceMonitor() override;

    // For tests: shows what has arrived now instead of on the next update.
    void updateNow() { showPending(); }
    int keptRecords() const { return int(m_kept.size()); }
    qint64 recordsLeftOut() const { return m_leftOut; }
    QString shownText() const;

private:
    void take(const TraceRecord &record);
    void showPending();
    void showAllAgain();
    bool passesFilter(const TraceRecord &record) const;
    QString textOf(const TraceRecord &record) const;

    SessionEngine *m_engine;
    std::deque<TraceRecord> m_kept;
    std::deque<TraceRecord> m_pending;
    qint64 m_leftOut = 0;
    QTimer m_update;
    QPlainTextEdit *m_view;
    QCheckBox *m_pause;
    QCheckBox *m_hex;
    QComboBox *m_direction;
    QLabel *m_state;
};
