// A session's trace: its file, switched by the Trace option and the
// [TRACE=ON] / [TRACE=OFF] commands, and the records it and the live monitor
// get. Nothing here runs per block unless a trace or a monitor is on.
#include "SessionEngine.h"

#include "config/GlobalOptions.h"
#include "config/ProgramFolder.h"
#include "platform/SocketMember.h"

void SessionEngine::setTraced(bool on)
{
    m_record.options.Trace = on ? 1 : 0;
    if (on && isActive())
        startTrace();
    else if (!on)
        stopTrace();
    Q_EMIT configurationChanged();
}

void SessionEngine::startTrace()
{
    if (m_trace || m_record.options.Trace == 0)
        return;
    const GlobalOptions &options = GlobalOptions::global();
    const bool pcap = options.TraceFormat == QStringLiteral("pcap");
    const QString name = QStringLiteral("trace-%1.%2").arg(m_sessionName, pcap ? QStringLiteral("pcap") : QStringLiteral("txt"));
    auto trace = std::make_unique<TraceFile>(programFolderFile(name), pcap ? TraceFile::Format::Pcap : TraceFile::Format::Text,
                                             options.TraceMaxBytes);
    if (!trace->open()) {
        LogErrors(QStringLiteral("Trace not started: %1: %2").arg(trace->path(), trace->errorString()));
        return;
    }
    m_trace = std::move(trace);
}

void SessionEngine::stopTrace()
{
    m_trace.reset();
}

QString SessionEngine::peerText(int index) const
{
    const SocketMember *member = socket(index);
    if (!member || member->remoteHostIP().isEmpty())
        return {};
    const QString address = member->remoteHostIP();
    const QString host = address.contains(u':') ? u'[' + address + u']' : address;
    return host + u':' + QString::number(member->remotePort());
}

void SessionEngine::traceBlock(TraceFile::Direction direction, const QString &peer, QByteArrayView bytes)
{
    const qint64 now = TraceFile::nowUs();
    if (m_trace && !m_trace->write(direction, m_sessionName, peer, bytes, now)) {
        // A full disk ends the trace, never the bridge.
        const QString reason = QStringLiteral("Trace stopped: %1: %2").arg(m_trace->path(), m_trace->errorString());
        m_trace.reset();
        LogErrors(reason);
    }
    if (m_monitors > 0)
        Q_EMIT traceRecorded(TraceRecord { direction, peer, bytes.toByteArray(), now });
}

void SessionEngine::traceEvent(const QString &text)
{
    if (isTraced())
        traceBlock(TraceFile::Direction::Event, {}, text.toUtf8());
}
