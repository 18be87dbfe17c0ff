// The UDP side of a socket member: binding, datagrams in and out, and the
// non-blocking lookup of a RemoteHost given by name.
#include "QtSocketMember.h"

#include "HostAddressText.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QScopedValueRollback>
#include <QUdpSocket>

#include <algorithm>
#include <utility>

namespace {

// Datagrams held while a host name is being looked up.
constexpr qint64 kMaxWaitingDatagramBytes = 1 << 20;

} // namespace

// Creates the UDP socket on the address and port given; port 0 lets the system pick one. Only
// after a successful bind is the socket kept in m_udp, its real port recorded and the member
// marked open. On failure the socket is deleted before fail() is called, so no half-built socket
// stays connected to the handlers.
bool QtSocketMember::bindUdp(int port, const QHostAddress &address, const QString &addressText)
{
    auto *socket = new QUdpSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    // Without DontShareAddress Qt sets SO_REUSEADDR, and two UDP sockets
    // could then share a port silently.
    if (!socket->bind(address, quint16(port), QAbstractSocket::DontShareAddress)) {
        const SocketFailure failure = describeSocketError(
            socket->error(), SocketActivity::Binding, addressText, port, socket->errorString());
        delete socket;
        return fail(failure.number, failure.description);
    }
    connect(socket, &QUdpSocket::readyRead, this, &QtSocketMember::handleUdpReadyRead);
    connect(socket, &QUdpSocket::errorOccurred, this, &QtSocketMember::handleUdpError);
    m_udp = socket;
    m_localPort = socket->localPort();
    m_state = StateOpen;
    return true;
}

// A send needs a socket. A member without one binds an ephemeral port through bind(0). It is
// refused instead when isBusy() reports the member busy, so a member in another state is never
// rebound behind its back.
bool QtSocketMember::ensureUdpSocket()
{
    if (m_udp)
        return true;
    if (isBusy())
        return fail(SocketErrorNumber::kInvalidArgument,
                    QStringLiteral("Cannot send a datagram: the socket is in use (state %1)")
                        .arg(int(m_state)));
    return bind(0);
}

// Steps in order: with no trimmed host, answer the last sender; a literal IP goes out at once; a
// cached resolution of the same name is reused; otherwise the datagram is queued and a lookup
// starts if none is pending. A queued datagram returns true before delivery is known, and a later
// failure is reported by fail() from the lookup callback.
bool QtSocketMember::sendDatagram(const QByteArray &bytes)
{
    if (!ensureUdpSocket())
        return false;
    const QString host = m_remoteHost.trimmed();
    if (host.isEmpty() && m_lastSender.isNull())
        return fail(ErrAddressNotAvailable, QStringLiteral("No remote host to send the datagram to"));
    // Without a remote host the member answers the last sender, at the port
    // its datagram came from: a client sends from a port of its own.
    const int port = host.isEmpty() || m_remotePort <= 0 ? m_lastSenderPort : m_remotePort;
    if (!isValidPort(port))
        return fail(ErrAddressNotAvailable,
                    QStringLiteral("Remote port %1 is out of range (1-65535); datagram not sent")
                        .arg(port));
    if (host.isEmpty())
        return writeDatagram(bytes, m_lastSender, port);
    const QHostAddress literal = literalAddress(host);
    if (!literal.isNull())
        return writeDatagram(bytes, literal, port);
    if (!isPlausibleHostName(host))
        return fail(ErrHostNotFound,
                    QStringLiteral("\"%1\" is neither an IP address nor a host name").arg(host));
    // Only one name is cached, so a changed RemoteHost misses the cache and is looked up again.
    if (host == m_resolvedName && !m_resolvedAddress.isNull())
        return writeDatagram(bytes, m_resolvedAddress, port);
    // Queued bytes are capped at 1 MiB in total. A datagram that would pass the cap is refused,
    // and the ones already queued stay queued.
    if (m_waitingBytes + bytes.size() > kMaxWaitingDatagramBytes)
        return fail(SocketErrorNumber::kNoBuffers,
                    QStringLiteral("Still looking up %1; datagram dropped").arg(host));
    m_waitingDatagrams.append(bytes);
    m_waitingBytes += bytes.size();
    // m_lookupId is set back to -1 in the callback. While a lookup is pending, later sends only
    // add to the queue.
    if (m_lookupId < 0)
        resolveDatagramHost();
    return true;
}

bool QtSocketMember::writeDatagram(const QByteArray &bytes, const QHostAddress &address, int port)
{
    // m_inDatagramCall is raised for the write so handleUdpError stays silent about an error this
    // call already reports through fail(). The rollback restores it on every return.
    QScopedValueRollback guard(m_inDatagramCall, true);
    // A short write or -1 counts as a failure.
    if (m_udp->writeDatagram(bytes, address, quint16(port)) == bytes.size())
        return true;
    const SocketFailure failure =
        describeSocketError(m_udp->error(), SocketActivity::Datagram, dottedAddress(address), port,
                            m_udp->errorString());
    return fail(failure.number, failure.description);
}

void QtSocketMember::resolveDatagramHost()
{
    const QString name = m_remoteHost.trimmed();
    // The name is captured, so the cache records the name that was actually looked up even if
    // m_remoteHost changes before the answer comes.
    m_lookupId = QHostInfo::lookupHost(name, this, [this, name](const QHostInfo &info) {
        m_lookupId = -1;
        // The resolver's first address; a socket bound to one family only
        // takes the first of that family.
        const QList<QHostAddress> addresses = info.addresses();
        const auto usable = std::find_if(addresses.begin(), addresses.end(), [this](const QHostAddress &a) {
            return canReach(a);
        });
        // With no reachable address, every queued datagram is dropped together, and the count goes
        // into the message.
        if (usable == addresses.end()) {
            fail(ErrHostNotFound, QStringLiteral("Host not found: %1; %2 datagrams dropped")
                                      .arg(name).arg(m_waitingDatagrams.size()));
            m_waitingDatagrams.clear();
            m_waitingBytes = 0;
            return;
        }
        m_resolvedName = name;
        m_resolvedAddress = *usable;
        sendWaitingDatagrams(*usable);
    });
}

bool QtSocketMember::canReach(const QHostAddress &address) const
{
    if (!m_udp)
        return true;
    const QHostAddress local = m_udp->localAddress();
    if (local == QHostAddress(QHostAddress::Any) || local == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    bool isIPv4 = false;
    address.toIPv4Address(&isIPv4);
    return isIPv4 == (local.protocol() == QAbstractSocket::IPv4Protocol);
}

void QtSocketMember::sendWaitingDatagrams(const QHostAddress &address)
{
    // The queue and its byte count are emptied before any write. Sending stops at the first failed
    // write or when the socket is gone, and the datagrams left are dropped.
    const QList<QByteArray> datagrams = std::exchange(m_waitingDatagrams, {});
    m_waitingBytes = 0;
    const int port = m_remotePort > 0 ? m_remotePort : m_lastSenderPort;
    for (const QByteArray &datagram : datagrams) {
        if (!m_udp || !writeDatagram(datagram, address, port))
            return;
    }
}

void QtSocketMember::handleUdpReadyRead()
{
    // One announcement per datagram: Qt announces the next one once this one
    // has been read.
    if (m_udp && m_udp->hasPendingDatagrams())
        Q_EMIT dataArrived(index(), qMax<qint64>(0, m_udp->pendingDatagramSize()));
}

// Errors that arise inside this member's own write or read calls are reported by those callers.
// Any other error is reported against the last peer.
void QtSocketMember::handleUdpError(QAbstractSocket::SocketError error)
{
    if (m_inDatagramCall || !m_udp)
        return;
    reportError(describeSocketError(error, SocketActivity::Datagram, m_peerAddress,
                                    m_lastSenderPort, m_udp->errorString()));
}

// Returns an empty array when nothing is pending. Only a datagram with a sender address updates
// the reply target that sendDatagram uses without a remote host.
QByteArray QtSocketMember::takeDatagram()
{
    if (!m_udp || !m_udp->hasPendingDatagrams())
        return {};
    QScopedValueRollback guard(m_inDatagramCall, true);
    const QNetworkDatagram datagram = m_udp->receiveDatagram();
    if (!datagram.senderAddress().isNull()) {
        m_lastSender = datagram.senderAddress();
        m_lastSenderPort = quint16(datagram.senderPort());
        m_peerAddress = dottedAddress(m_lastSender);
    }
    return datagram.data();
}
