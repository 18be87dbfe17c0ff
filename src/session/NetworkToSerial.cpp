// Network to serial side: data arriving on a socket member goes into the
// serial output buffer, which each timer tick drains at the pace of the
// serial port's transmit queue or into the virtual port.
#include "SessionEngine.h"

#include "ComPortLink.h"

#include "platform/SerialPortControl.h"
#include "platform/SocketMember.h"
#include "platform/VirtualPortControl.h"

#include <QScopeGuard>
#include <QScopedValueRollback>

int SessionEngine::firstConnectedIndex() const
{
    // A client that has stopped sending has nothing more to write; it must
    // not keep the next client's data out.
    // Member 0 listens in the server role, so the clients start at 1.
    for (const int i : connectedMembers()) {
        if (i >= 1 && !m_sockets[size_t(i)]->isHalfClosed())
            return i;
    }
    return m_record.MaxSocketIndex + 1;
}

void SessionEngine::DataArrival(int index)
{
    SocketMember *member = socket(index);
    if (!member)
        return;
    const auto wake = qScopeGuard([this] { wakeTicksIfWorkRemains(); });
    m_record.PingTicks = 0;
    setLamp(1, true);

    const bool networkIgnored = isServer() ? networkRouting() == ClientRouting::Ignore
                                           : clientDirection() == ClientDirection::NoSerialOutput;
    const bool notFirstClient = !m_record.UseUDP && isServer() && networkRouting() == ClientRouting::FirstClient
        && index != firstConnectedIndex();
    if (networkIgnored || notFirstClient) {
        // Line control of an ignored client is still served; its data is dropped.
        m_traffic.discarded += quint64(takeNetworkData(index).size());
        finishCloseIfDrained(index);
        return;
    }
    if (m_record.UseUDP) {
        // A datagram that does not fit is dropped: UDP promises nothing more.
        const QByteArray datagram = member->getData();
        if (isTraced())
            traceBlock(TraceFile::Direction::NetworkToSerial, peerText(index), datagram);
        m_traffic.discarded += quint64(datagram.size() - Add2SerialOutBuffer(datagram));
    } else {
        // Over TCP only what fits is read; the rest stays in the socket and
        // TCP flow control holds the sender until the drain makes room.
        const qint32 room = m_serialOutBuffer.freeSpace();
        if (room > 0) {
            const QByteArray bytes = takeNetworkData(index, room);
            if (isTraced())
                traceBlock(TraceFile::Direction::NetworkToSerial, peerText(index), bytes);
            Add2SerialOutBuffer(bytes);
        }
    }
    // Pass it on now rather than on the next tick: a lone message would
    // otherwise wait up to a whole tick.
    drainSerialOutput();
    finishCloseIfDrained(index);
}

QByteArray SessionEngine::takeNetworkData(int index, qint64 maxBytes)
{
    // Telnet takes bytes out, never adds: what fits raw fits decoded.
    const QByteArray bytes = m_sockets[size_t(index)]->getData(maxBytes);
    return m_comPort ? m_comPort->receive(index, bytes) : bytes;
}

void SessionEngine::resumeNetworkReading()
{
    if (m_record.UseUDP)
        return;
    for (int i = 0; i <= m_record.MaxSocketIndex && i < socketCount(); ++i) {
        if (m_serialOutBuffer.freeSpace() == 0)
            return;
        if (m_sockets[size_t(i)]->bytesAvailable() > 0)
            DataArrival(i);
    }
}

void SessionEngine::drainSerialOutput()
{
    if (m_serialOutBuffer.count() == 0 || m_draining)
        return;
    const QScopedValueRollback<bool> draining(m_draining, true);
    // What the network delivers while the device keeps taking goes on in
    // the same pass: a device that takes everything at once raises no
    // "written" signal to come back for the rest.
    for (;;) {
        const qint64 moved = moveSerialOutput();
        resumeNetworkReading();
        if (moved <= 0 || m_serialOutBuffer.count() == 0)
            return;
    }
}

qint64 SessionEngine::moveSerialOutput()
{
    const qint32 held = m_serialOutBuffer.count();
    if (m_settings.CreateVirtualPort == 1) {
        if (m_virtualPort->isOpenedByApplication()) {
            // The pty takes what it can; the rest waits for the next tick.
            const QByteArrayView front = m_serialOutBuffer.frontSpan();
            const qint64 written = m_virtualPort->write(QByteArray(front.data(), front.size()));
            if (written > 0) {
                m_serialOutBuffer.drop(qint32(written));
                m_traffic.networkToSerial += quint64(written);
            } else if (written < 0) {
                setStatus(ComLine, LineState::Broken, m_virtualPort->errorString());
            }
            return written;
        }
        if (m_settings.BufferSerialData == 0) {
            // No application holds the port and nothing is to be kept.
            m_traffic.discarded += quint64(held);
            m_serialOutBuffer.clear();
        }
        return 0;
    }
    if (!m_serialPort->isOpen())
        return 0;
    const int free = m_serialPort->outBufferSize() - m_serialPort->outBufferCount();
    if (free <= 0)
        return 0;
    qint32 n = qMin(held, qint32(free));
    const QByteArray block = ReadFromSerialOutBuffer(n);
    m_serialPort->output(block);
    m_traffic.networkToSerial += quint64(block.size());
    return block.size();
}
