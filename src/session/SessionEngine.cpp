/*
 * Builds one session's serial, virtual-port and socket controls from the platform, wires their
 * signals into the engine's handlers and keeps the texts and states its window shows. Timer2 ticks
 * every 50 ms from construction, while Timer1 drives ConnectAttempt every 5 s whenever it runs.
 * Each setter stores its value and emits its change signal only when the value really differs.
 * Each status-line change is also written to the error log and to the trace. Socket members are
 * created on demand and kept for the engine's lifetime.
 */
#include "SessionEngine.h"

#include "ComPortLink.h"
#include "ErrorLog.h"
#include "config/GlobalOptions.h"
#include "localisation/ResourceStrings.h"
#include "platform/SerialPortControl.h"
#include "platform/SocketMember.h"
#include "platform/VirtualPortControl.h"

SessionEngine::SessionEngine(SessionPlatform platform, QObject *parent)
    : QObject(parent), m_platform(std::move(platform))
{
    m_serialPort = m_platform.makeSerialPort(this);
    m_virtualPort = m_platform.makeVirtualPort(this);
    // Member 0 must exist from the start: LogErrors and VirtualOpenClose use socket(0) without a
    // null check.
    createSocketMember(0);
    // The connections need the port pointers made just above, so wiring comes after them.
    wirePlatform();
    m_statusLines[ComLine] = SessionStatus::text(ComLine, LineState::Idle);
    m_statusLines[NetworkLine] = SessionStatus::text(NetworkLine, LineState::Idle);
    m_caption = LoadResString(5119) + QStringLiteral(" - ") + LoadResString(5120);
    m_commandTopic = SessionLists::connectorName(0);
    takeLocalAddress();
}

SessionEngine::~SessionEngine() = default;

void SessionEngine::wirePlatform()
{
    connect(m_serialPort, &SerialPortControl::commEventRaised, this, &SessionEngine::SerialReceive);
    connect(m_serialPort, &SerialPortControl::deviceLost, this, &SessionEngine::handleDeviceLost);
    connect(m_serialPort, &SerialPortControl::deviceMayBeBack, this, &SessionEngine::retryDevice);
    // Refill the transmit queue as soon as the device takes bytes, not only
    // on the next tick, so a fast line is not held to one queue per tick.
    connect(m_serialPort, &SerialPortControl::outputWritten, this, &SessionEngine::drainSerialOutput);
    connect(m_virtualPort, &VirtualPortControl::dataReceived, this, &SessionEngine::VirtualReceive);
    connect(m_virtualPort, &VirtualPortControl::openedOrClosed, this, &SessionEngine::VirtualOpenClose);
    // setStatus emits only on a changed text, so a repeated identical status is neither logged nor
    // traced twice.
    connect(this, &SessionEngine::statusLineChanged, this, [this](int, const QString &text) {
        LogErrors(text);
        traceEvent(text);
    });

    // Timer1 is only configured here, while Timer2 starts at once.
    m_timer1.setInterval(kTimer1IntervalMs);
    connect(&m_timer1, &QTimer::timeout, this, &SessionEngine::ConnectAttempt);
    m_timer2.setInterval(kTimer2IntervalMs);
    connect(&m_timer2, &QTimer::timeout, this, &SessionEngine::Timer2_Tick);
    m_timer2.start();
}

void SessionEngine::LogErrors(const QString &message)
{
    const SocketMember *first = socket(0);
    ErrorLogContext context;
    context.LocalIPAddress = m_record.LocalIPAddress;
    // Uses the running role fixed at activation, not the role the settings ask for.
    context.TCPOption = isServer() ? 1 : 0;
    context.RemoteHost = first->remoteHost();
    context.RemotePort = first->remotePort();
    context.LocalPort = first->localPort();
    writeErrorLogLine(context, message, GlobalOptions::global());
}

void SessionEngine::VirtualOpenClose(bool opened)
{
    if (m_record.UseUDP)
        return;
    // The virtual port's open and close drive the TCP connection only for a client session. It
    // must also have CreateVirtualPort at 1 and ConnectOnVirtualOpen set.
    if (m_settings.CreateVirtualPort != 1 || isServer() || m_record.options.ConnectOnVirtualOpen == 0)
        return;
    SocketMember *member = socket(0);
    if (opened) {
        setStatus(NetworkLine, LineState::Connecting);
        if (member->state() != SocketMember::StateConnected)
            member->connectToRemote();
    } else {
        setStatus(NetworkLine, LineState::Closed);
        if (member->state() == SocketMember::StateConnected)
            member->close();
    }
}

SocketMember *SessionEngine::socket(int index) const
{
    if (index < 0 || index >= socketCount())
        return nullptr;
    return m_sockets[size_t(index)];
}

SocketMember *SessionEngine::createSocketMember(int index)
{
    // Fills every gap up to index; with one member and index 3, members 1, 2 and 3 are made and
    // each is wired.
    while (socketCount() <= index) {
        m_sockets.push_back(m_platform.makeSocketMember(socketCount(), this));
        wireSocket(m_sockets.back());
    }
    return m_sockets[size_t(index)];
}

void SessionEngine::setStatus(StatusLine line, LineState state, const QString &detail)
{
    // The state is stored even when the text is unchanged, so lineState always reports the latest
    // state.
    m_lineStates[line] = state;
    const QString text = SessionStatus::text(line, state, detail);
    if (m_statusLines[line] == text)
        return;
    m_statusLines[line] = text;
    Q_EMIT statusLineChanged(line, text);
}

void SessionEngine::setCaption(const QString &caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    Q_EMIT captionChanged(caption);
}

void SessionEngine::setCommandTopic(const QString &topic)
{
    if (m_commandTopic == topic)
        return;
    m_commandTopic = topic;
    Q_EMIT commandTopicChanged(topic);
}

void SessionEngine::setActivity(Activity activity)
{
    if (m_activity == activity)
        return;
    // Active and Waiting share one caption, so a move between them raises no caption signal.
    const bool wasActive = isActive();
    m_activity = activity;
    if (isActive() != wasActive)
        Q_EMIT activateCaptionChanged(activateCaption());
}

QString SessionEngine::activateCaption() const
{
    // The button offers the opposite of the state.
    return LoadResString(isActive() ? 5118 : 5087);
}

void SessionEngine::setSettingsLocked(bool locked)
{
    if (m_settingsLocked == locked)
        return;
    m_settingsLocked = locked;
    Q_EMIT settingsLockChanged(locked);
}

QList<int> SessionEngine::connectedMembers() const
{
    QList<int> connected;
    // Bounded by both MaxSocketIndex and the members that exist; with MaxSocketIndex 5 and three
    // members, only 0 to 2 are checked.
    for (int i = 0; i <= m_record.MaxSocketIndex && i < socketCount(); ++i) {
        if (m_sockets[size_t(i)]->state() == SocketMember::StateConnected)
            connected << i;
    }
    return connected;
}

QStringList SessionEngine::connectedClientAddresses() const
{
    QStringList addresses;
    for (const int i : connectedMembers())
        addresses << m_sockets[size_t(i)]->remoteHostIP();
    return addresses;
}
