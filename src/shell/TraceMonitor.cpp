/*
 * A live trace window for one session, which receives the engine's traceRecorded signals while it
 * exists and sets the engine's monitored flag on for its lifetime. take only queues records in
 * m_pending, which is capped at kKeptRecords. A 200 ms timer, or unpausing, moves the newest
 * kShownPerUpdate of them into m_kept and appends their text. Changing the hex or direction choice
 * redraws the view from m_kept. m_leftOut counts every record dropped on the way, and the state
 * label reports it.
 */
#include "TraceMonitor.h"

#include "localisation/ResourceStrings.h"
#include "session/SessionEngine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kUpdateIntervalMs = 200;

// The bytes as text: printable ASCII as it is, the rest as \xNN.
QString printable(const QByteArray &bytes)
{
    QString text;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        // Backslash is escaped too, so a literal backslash cannot be mistaken for an escape: bytes
        // 'A', 0x01, '\\' become A\x01\x5c.
        text += u >= 0x20 && u < 0x7f && u != '\\' ? QString(QChar::fromLatin1(c))
                                                  : QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return text;
}

} // namespace

TraceMonitor::TraceMonitor(SessionEngine *engine, QWidget *parent) : QWidget(parent), m_engine(engine)
{
    setObjectName(QStringLiteral("frmTraceMonitor"));
    setWindowTitle(LoadResString(5340).arg(engine->sessionName()));
    m_view = new QPlainTextEdit(this);
    m_view->setObjectName(QStringLiteral("txtTrace"));
    m_view->setReadOnly(true);
    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_view->setFont(QFont(QStringLiteral("monospace")));
    m_pause = new QCheckBox(LoadResString(5341), this);
    m_pause->setObjectName(QStringLiteral("chkPause"));
    m_hex = new QCheckBox(LoadResString(5342), this);
    m_hex->setObjectName(QStringLiteral("chkHex"));
    m_hex->setChecked(true);
    m_direction = new QComboBox(this);
    m_direction->setObjectName(QStringLiteral("cboDirection"));
    m_direction->addItem(LoadResString(5343));
    // Their indexes, 1 and 2, are the filter cases in passesFilter; index 0 shows all records.
    m_direction->addItem(QStringLiteral("serial->net"));
    m_direction->addItem(QStringLiteral("net->serial"));
    auto *clear = new QPushButton(LoadResString(5344), this);
    clear->setObjectName(QStringLiteral("cmdClear"));
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("lblState"));

    auto *controls = new QHBoxLayout;
    for (QWidget *control : std::initializer_list<QWidget *> { m_pause, m_hex, m_direction, clear })
        controls->addWidget(control);
    controls->addStretch();
    controls->addWidget(m_state);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_view);
    resize(720, 420);

    // Clearing also resets the left-out count, so the state label starts again from zero.
    connect(clear, &QPushButton::clicked, this, [this] {
        m_kept.clear();
        m_pending.clear();
        m_leftOut = 0;
        m_view->clear();
        m_state->clear();
    });
    // Only kept records are redrawn; records still pending appear at the next update.
    connect(m_hex, &QCheckBox::toggled, this, &TraceMonitor::showAllAgain);
    connect(m_direction, &QComboBox::currentIndexChanged, this, &TraceMonitor::showAllAgain);
    // Unpausing flushes at once instead of waiting up to one timer interval.
    connect(m_pause, &QCheckBox::toggled, this, [this](bool paused) {
        if (!paused)
            showPending();
    });
    m_update.setInterval(kUpdateIntervalMs);
    connect(&m_update, &QTimer::timeout, this, &TraceMonitor::showPending);
    m_update.start();
    connect(engine, &SessionEngine::traceRecorded, this, &TraceMonitor::take);
    engine->setMonitored(true);
}

TraceMonitor::~TraceMonitor()
{
    m_engine->setMonitored(false);
}

QString TraceMonitor::shownText() const
{
    return m_view->toPlainText();
}

void TraceMonitor::take(const TraceRecord &record)
{
    m_pending.push_back(record);
    // What waits to be shown is bounded too: the oldest goes first.
    if (m_pending.size() > size_t(kKeptRecords)) {
        m_pending.pop_front();
        ++m_leftOut;
    }
}

void TraceMonitor::showPending()
{
    if (m_pause->isChecked() || m_pending.empty())
        return;
    // Only the newest records of a burst are shown; the rest are counted.
    while (m_pending.size() > size_t(kShownPerUpdate)) {
        m_pending.pop_front();
        ++m_leftOut;
    }
    QString text;
    for (TraceRecord &record : m_pending) {
        if (passesFilter(record))
            text += textOf(record);
        // Every record is kept, even one the direction filter hides, so a later filter change can
        // show it.
        m_kept.push_back(std::move(record));
    }
    m_pending.clear();
    while (m_kept.size() > size_t(kKeptRecords))
        m_kept.pop_front();
    if (!text.isEmpty()) {
        text.chop(1); // appendPlainText adds the line end itself
        m_view->appendPlainText(text);
    }
    // The label changes only once something has been left out, and it stays until Clear.
    if (m_leftOut > 0)
        m_state->setText(LoadResString(5345).arg(m_leftOut));
}

void TraceMonitor::showAllAgain()
{
    QString text;
    for (const TraceRecord &record : m_kept) {
        if (passesFilter(record))
            text += textOf(record);
    }
    // The chop drops the newline ending the last record; on empty text it does nothing.
    text.chop(1);
    m_view->setPlainText(text);
}

bool TraceMonitor::passesFilter(const TraceRecord &record) const
{
    switch (m_direction->currentIndex()) {
    // Each direction choice excludes only the opposite direction, so event records pass every
    // filter.
    case 1: return record.direction != TraceFile::Direction::NetworkToSerial;
    case 2: return record.direction != TraceFile::Direction::SerialToNetwork;
    default: return true;
    }
}

QString TraceMonitor::textOf(const TraceRecord &record) const
{
    const QString session = m_engine->sessionName();
    // Events always use the trace file's own text; plain mode writes the head, then printable
    // bytes and a newline, which the chop(1) calls rely on.
    if (m_hex->isChecked() || record.direction == TraceFile::Direction::Event)
        return TraceFile::recordText(record.direction, session, record.peer, record.bytes, record.whenUs);
    return TraceFile::recordHead(record.direction, session, record.peer, record.bytes.size(), record.whenUs)
           + printable(record.bytes) + u'\n';
}
