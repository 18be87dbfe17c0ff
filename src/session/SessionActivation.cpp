// Activate / De-Activate of a session: opening and closing both sides,
// sizing the buffers and locking the settings while it runs.
#include "SessionEngine.h"

#include "ComPortLink.h"

#include "localisation/NumberText.h"
#include "localisation/ResourceStrings.h"
#include "platform/SerialPortControl.h"
#include "platform/SocketMember.h"
#include "platform/VirtualPortControl.h"

#include <cmath>

namespace {


// Returns the list entry at the index, or an empty string when the index is outside the list, so a
// stale setting gives an empty field rather than a fault: with three entries, index 5 gives "".
QString listEntry(const QStringList &entries, int index)
{
    return index >= 0 && index < entries.size() ? entries[index] : QString();
}

} // namespace

// Rounds to the nearest whole number the value read from the port text, so a port text of "8080.6"
// gives 8081.
int SessionEngine::portNumberValue() const
{
    return int(std::lround(leadingNumber(m_settings.PortNumber)));
}

void SessionEngine::Command1_Click()
{
    // Copied before either branch so that deactivating tears down the protocol the session was
    // started with, and activating picks up the setting as it now stands.
    m_record.UseUDP = m_settings.UseUDP != 0;
    m_record.PingTicks = 0;
    m_timer1.stop();
    wakeTicks();
    if (isActive()) {
        traceEvent(QStringLiteral("deactivating"));
        deactivate();
    } else {
        // The trace starts first, so that it shows how the activation went.
        startTrace();
        traceEvent(QStringLiteral("activating"));
        activate();
    }
    // Covers both a deactivation and an activation that failed partway; either way the trace
    // already holds the events that explain it.
    if (!isActive())
        stopTrace();
}

// The serial side is closed first: if a virtual port cannot be removed, the early return leaves
// the sockets open and the settings locked.
void SessionEngine::deactivate()
{
    if (m_settings.CreateVirtualPort == 1) {
        if (!m_virtualPort->removePort()) {
            // The port is still there: the session stays active so that the
            // next press tries again.
            setStatus(ComLine, LineState::VirtualNotClosed);
            return;
        }
        setStatus(ComLine, LineState::VirtualClosed);
    } else {
        m_serialPort->close();
        setStatus(ComLine, LineState::Closed);
    }
    // Only the slots up to the highest index ever used are closed, bounded by the sockets that
    // actually exist. Clearing the local port frees that slot for reuse.
    for (int i = 0; i <= m_record.MaxSocketIndex && i < socketCount(); ++i) {
        socket(i)->close();
        socket(i)->setLocalPort(0);
    }
    m_record.ClientCount = 0;
    m_comPort.reset();
    stopWatchingAddresses();
    // Socket 0 is always returned to TCP; activate switches it to UDP again when the setting asks
    // for it.
    socket(0)->setProtocol(SocketMember::Tcp);
    setStatus(NetworkLine, LineState::Closed);
    setSettingsLocked(false);
    setActivity(Activity::Inactive);
}

void SessionEngine::activate()
{
    // The counters and start time are reset before any check, so they restart even when the
    // activation below fails.
    m_traffic = {};
    m_activeSince = QDateTime::currentDateTimeUtc();
    if (m_record.options.Rfc2217 != 0 && m_record.UseUDP) {
        setStatus(NetworkLine, LineState::Rfc2217NeedsTcp);
        return;
    }
    // Only a client has a remote host; a server's field is hidden and unused.
    if (configuredRole() == Role::Client && m_settings.IPAddress.isEmpty()) {
        setStatus(NetworkLine, LineState::InvalidAddress);
        return;
    }
    // The range is checked on the unrounded number: "65535.4" passes and rounds to 65535, while
    // "65535.6" is refused.
    const double port = leadingNumber(m_settings.PortNumber);
    if (port < 0 || port > 65535) {
        setStatus(NetworkLine, LineState::InvalidPort);
        return;
    }
    m_record.ComPortNumber = m_settings.Connector;
    // Connector 0 means no port at all: both lines show Idle, nothing is opened, and the session
    // stays inactive.
    if (m_record.ComPortNumber == 0) {
        if (m_settings.SessionDescription.isEmpty())
            setCaption(LoadResString(5119) + QStringLiteral(" - ") + LoadResString(5120));
        setStatus(ComLine, LineState::Idle);
        setStatus(NetworkLine, LineState::Idle);
        return;
    }
    if (m_record.ComPortNumber < 0 || m_record.ComPortNumber >= SessionLists::kConnectorCount) {
        setStatus(ComLine, LineState::PortNotAvailable,
                  QStringLiteral("(\"%1\" names no connector)").arg(m_settings.ConnectorText));
        return;
    }

    const QString portName = QStringLiteral("COM%1").arg(m_record.ComPortNumber);
    // Active, or waiting for a device that is not plugged in.
    Activity running = Activity::Active;
    if (m_settings.CreateVirtualPort == 1) {
        // Any port left from before is removed first; the result does not matter, only whether the
        // create succeeds.
        m_virtualPort->removePort();
        if (!m_virtualPort->createPort(portName)) {
            QString detail = portName;
            if (!m_virtualPort->errorString().isEmpty())
                detail += QStringLiteral(" (%1)").arg(m_virtualPort->errorString());
            setStatus(ComLine, LineState::VirtualNotCreated, detail);
            return;
        }
        m_virtualPort->setStrictBaudrate(true);
        m_virtualPort->setSignalEvents(true);
        setStatus(ComLine, LineState::VirtualCreated, portName);
        // Buffers are sized only after the port exists, and a sizing failure removes the port
        // again, so nothing stays half open.
        if (!sizeBuffers()) {
            m_virtualPort->removePort();
            return;
        }
    } else if (const auto serialSide = openPhysicalPort()) {
        running = *serialSide;
    } else {
        return;
    }

    SocketMember *member = socket(0);
    if (m_record.UseUDP) {
        member->setProtocol(SocketMember::Udp);
    } else {
        member->close();
        member->setProtocol(SocketMember::Tcp);
    }

    const int portValue = portNumberValue();
    if (configuredRole() == Role::Client) {
        m_record.runningRole = Role::Client;
        member->setRemoteHost(m_settings.IPAddress);
        member->setRemotePort(portValue);
        const bool waitForVirtualOpen = m_settings.CreateVirtualPort == 1 && m_record.options.ConnectOnVirtualOpen != 0;
        // The TCP connection is put off in this mode, but a UDP socket is still bound so that
        // datagrams can arrive meanwhile.
        if (waitForVirtualOpen) {
            if (m_record.UseUDP)
                member->bind(portValue);
        } else {
            setStatus(NetworkLine, LineState::Connecting);
            if (m_record.UseUDP) {
                member->bind(portValue);
            } else if (!member->connectToRemote()) {
                failSocketStart(member->errorString());
                return;
            }
        }
    } else {
        m_record.runningRole = Role::Server;
        // A server answers whoever sent last, never the client role's host.
        member->setRemoteHost(QString());
        member->setLocalPort(portValue);
        if (m_record.UseUDP)
            member->setRemotePort(portValue);
        if (!listenOnLocalAddress()) {
            failSocketStart(member->errorString());
            return;
        }
    }

    if (m_settings.SessionDescription.isEmpty())
        setCaption(m_settings.ConnectorText + QStringLiteral(" - ") + LoadResString(5120));
    // The link, the settings lock and the activity are set only after both sides opened, so any
    // earlier return leaves the session inactive and its settings editable.
    if (m_record.options.Rfc2217 != 0)
        m_comPort = std::make_unique<ComPortLink>(*this);
    setSettingsLocked(true);
    setActivity(running);
}

QString SessionEngine::serialSettingsText() const
{
    const int parity = m_settings.Parity;
    const bool parityKnown = parity >= 0 && parity < int(SessionLists::kParityLetters.size());
    // Produces "baud,parity,databits,stopbits" from the list indexes, for example "9600,N,8,1".
    return QStringLiteral("%1,%2,%3,%4")
        .arg(listEntry(SessionLists::kBaudRates, m_settings.BaudRate))
        .arg(parityKnown ? QChar::fromLatin1(SessionLists::kParityLetters[size_t(parity)]) : QChar())
        .arg(listEntry(SessionLists::kDataBits, m_settings.Databits))
        .arg(listEntry(SessionLists::kStopBits, m_settings.Stopbits));
}

bool SessionEngine::sizeBuffers()
{
    // Both buffers get the same size, read as a number from the selected list entry.
    const qint32 size = qint32(leadingNumber(listEntry(SessionLists::kBufferSizes, m_settings.BufferSize)));
    if (m_myBuffer.resize(size) && m_serialOutBuffer.resize(size))
        return true;
    failSerialOpen(QStringLiteral("not enough memory for two buffers of %1 bytes").arg(size));
    return false;
}

void SessionEngine::failSerialOpen(const QString &description)
{
    m_serialPort->close();
    setStatus(ComLine, LineState::Failed, description);
}

// The remote host and port are cleared and the serial side is closed, so a failed network start
// leaves neither side open.
void SessionEngine::failSocketStart(const QString &description)
{
    SocketMember *member = socket(0);
    member->close();
    member->setRemoteHost(QString());
    member->setRemotePort(0);
    setStatus(NetworkLine, LineState::Failed, description);
    closeSerialSide();
}

void SessionEngine::closeSerialSide()
{
    if (m_settings.CreateVirtualPort == 1) {
        // Unlike deactivate, a port that cannot be removed does not stop the failure path; it is
        // only reported.
        setStatus(ComLine, m_virtualPort->removePort() ? LineState::VirtualClosed : LineState::VirtualNotClosed);
        return;
    }
    m_serialPort->close();
    setStatus(ComLine, LineState::Closed);
}
