/*
 * Runs one socket member on Qt Network: a bound TCP member holds a ConnectionRequestServer, a
 * client member reaches a TcpConnector through an optional name lookup and ends with a QTcpSocket
 * built from the connector's descriptor, and an accepted member wraps a descriptor announced
 * through connectionRequested() and gains a StreamWriter on a duplicate of it. m_state moves
 * through closed, open, listening, resolving, connecting, connected, closing and error, and each
 * step checks it before acting. releaseTransport() is called before any new transport is set up
 * and on close, and it detaches every object it drops, so no stale signal reaches the member.
 * Failures found inside a call only set lastError() through fail(), while failures arriving later
 * go through reportError(), which also emits errorOccurred().
 */
#include "QtSocketMember.h"

#include "ConnectionRequestServer.h"
#include "HostAddressText.h"
#include "LocalAddresses.h"
#include "StreamWriter.h"
#include "TcpConnector.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How long a locally closed connection may take to hand its queued bytes to
// the peer before it is cut.
constexpr int kLingerMs = 10000;
// How long one address may take to answer a connection attempt.
constexpr int kConnectTimeoutMs = 30000;

// Connection requests announced but not yet taken over. A listening member
// enters a descriptor before announcing it and closes it afterwards unless
// accept() took it out; accept() takes only ids found here, so it can never
// adopt an unrelated descriptor.
QSet<qintptr> &pendingRequests()
{
    // Shared by every member in the process, so a request announced by a listening member can be
    // accepted by a different member.
    static QSet<qintptr> requests;
    return requests;
}

// Lets a locally closed connection send what is still queued, then deletes
// it; it no longer belongs to any member. The application holds it
// meanwhile, so one still lingering when the program ends is freed too.
void closeGracefully(QTcpSocket *socket)
{
    // The socket was created as a child of its member; reparenting keeps the member's destruction
    // from deleting it while it lingers.
    socket->setParent(QCoreApplication::instance());
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // Only a connected socket has queued bytes worth flushing; one still looking up or connecting
    // is dropped at once.
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->disconnectFromHost();
    else
        socket->abort();
    // Nothing was left to send, or abort() finished it, so it is deleted now and no timer is
    // started.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    // The socket is the timer's context, so if disconnected() deletes it first, the timer is
    // dropped and the lambda never runs on a freed object.
    QTimer::singleShot(kLingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

} // namespace

QtSocketMember::QtSocketMember(int index, QObject *parent)
    : SocketMember(index, parent)
{
}

QtSocketMember::~QtSocketMember()
{
    // Runs before the QObject children are destroyed, so a connected socket is reparented and gets
    // its linger period instead of dying with the member.
    releaseTransport();
}

void QtSocketMember::setProtocol(Protocol protocol)
{
    m_protocol = protocol;
}

void QtSocketMember::setRemoteHost(const QString &host)
{
    m_remoteHost = host;
}

QString QtSocketMember::remoteHost() const
{
    return m_remoteHost;
}

void QtSocketMember::setRemotePort(int port)
{
    m_remotePort = port;
}

int QtSocketMember::remotePort() const
{
    return m_remotePort;
}

void QtSocketMember::setLocalPort(int port)
{
    m_localPort = port;
}

// Ports actually in use win, in the order server, TCP, UDP; 0 means not yet bound. After bind(0)
// the server reports its chosen port (for example 53124), and that is returned instead of the
// stored 0.
int QtSocketMember::localPort() const
{
    if (m_server && m_server->isListening())
        return m_server->serverPort();
    if (m_tcp && m_tcp->localPort() != 0)
        return m_tcp->localPort();
    if (m_udp && m_udp->localPort() != 0)
        return m_udp->localPort();
    return m_localPort;
}

QString QtSocketMember::localIP() const
{
    const QStringList addresses = localAddresses();
    // The first local address, or an empty string when the machine reports none.
    return addresses.isEmpty() ? QString() : addresses.first();
}

QString QtSocketMember::remoteHostIP() const
{
    return m_peerAddress;
}

SocketMember::State QtSocketMember::state() const
{
    return m_state;
}

bool QtSocketMember::isHalfClosed() const
{
    // The flag counts only while connected: once announcePeerClose() sets StateClosing this
    // returns false even if the flag is still set.
    return m_halfClosed && m_state == StateConnected;
}

bool QtSocketMember::isBusy() const
{
    // Open (bound) and listening count as busy, so bind(), connectToRemote() and accept() refuse a
    // member that is still bound until close() is called.
    return m_state != StateClosed && m_state != StateClosing && m_state != StateError;
}

bool QtSocketMember::bind(int localPort, const QString &localAddress)
{
    // Port 0 is allowed and lets the system choose a port.
    if (localPort < 0 || localPort > 65535)
        return fail(SocketErrorNumber::kInvalidArgument,
                    QStringLiteral("Local port %1 is out of range (0-65535)").arg(localPort));
    if (isBusy())
        return fail(SocketErrorNumber::kAlreadyConnected,
                    QStringLiteral("Cannot bind: the socket is in use (state %1)").arg(int(m_state)));
    const QString addressText = localAddress.trimmed();
    const QHostAddress address = bindAddress(addressText);
    if (address.isNull())
        return fail(ErrAddressNotAvailable,
                    QStringLiteral("Local address \"%1\" is not an IP address").arg(localAddress));
    if (!isLocalAddress(address))
        return fail(ErrAddressNotAvailable,
                    QStringLiteral("Local address %1 is not an address of this machine")
                        .arg(addressText));
    // Drops what a closed, closing or failed member still holds, such as unread data kept after a
    // peer close.
    releaseTransport();
    m_state = StateClosed;
    return m_protocol == Udp ? bindUdp(localPort, address, addressText)
                             : bindTcp(localPort, address, addressText);
}

bool QtSocketMember::bindTcp(int port, const QHostAddress &address, const QString &addressText)
{
    auto *server = new ConnectionRequestServer(this);
    // Binds on the local interface directly, ignoring any application-wide proxy.
    server->setProxy(QNetworkProxy::NoProxy);
    if (!server->listenHeld(address, quint16(port))) {
        const SocketFailure failure = describeSocketError(
            server->serverError(), SocketActivity::Binding, addressText, port, server->errorString());
        // The failure text is taken before the server is deleted, since it reads the server's
        // error.
        delete server;
        return fail(failure.number, failure.description);
    }
    // The kernel queues connections from here on; they are handed out only
    // once listen() is called.
    connect(server, &ConnectionRequestServer::connectionRequested, this,
            &QtSocketMember::handleConnectionRequest);
    connect(server, &ConnectionRequestServer::acceptFailed, this, &QtSocketMember::handleAcceptFailure);
    m_server = server;
    // The real port is stored, so after bind(0) a later listen() or close() keeps the chosen port.
    m_localPort = server->serverPort();
    m_state = StateOpen;
    return true;
}

bool QtSocketMember::listen()
{
    if (m_protocol != Tcp)
        return fail(SocketErrorNumber::kNotSupported,
                    QStringLiteral("A UDP socket cannot listen for connections"));
    // Repeated listen() calls succeed without touching the server.
    if (m_state == StateListening)
        return true;
    // A member with no server binds m_localPort on the default address first; if that fails,
    // bind() has already set the error.
    if (!m_server && !bind(m_localPort))
        return false;
    if (!m_server)
        return fail(SocketErrorNumber::kInvalidArgument,
                    QStringLiteral("Cannot listen: the socket is in use (state %1)").arg(int(m_state)));
    // Releases the connections the kernel has queued since bind().
    m_server->setAccepting(true);
    m_state = StateListening;
    return true;
}

bool QtSocketMember::connectToRemote()
{
    if (m_protocol != Tcp)
        return fail(SocketErrorNumber::kNotSupported,
                    QStringLiteral("A UDP socket does not connect; bind it instead"));
    const QString host = m_remoteHost.trimmed();
    const QString target = endpointText(host, m_remotePort);
    // The specific states are checked before the generic busy test so the message names what is
    // happening.
    if (m_state == StateConnected)
        return fail(SocketErrorNumber::kAlreadyConnected,
                    QStringLiteral("Already connected to %1").arg(m_peerAddress));
    if (m_state == StateResolvingHost || m_state == StateConnecting)
        return fail(SocketErrorNumber::kAlreadyInProgress,
                    QStringLiteral("A connection to %1 is already being made").arg(target));
    if (isBusy())
        return fail(SocketErrorNumber::kAlreadyConnected,
                    QStringLiteral("Cannot connect: the socket is in use (state %1)").arg(int(m_state)));
    if (host.isEmpty())
        return fail(ErrHostNotFound, QStringLiteral("No remote host given"));
    // Unlike bind(), port 0 is rejected here.
    if (!isValidPort(m_remotePort))
        return fail(ErrAddressNotAvailable,
                    QStringLiteral("Remote port %1 is out of range (1-65535)").arg(m_remotePort));
    // A literal address skips the lookup; any other text must at least look like a host name.
    const QHostAddress literal = literalAddress(host);
    if (literal.isNull() && !isPlausibleHostName(host))
        return fail(ErrHostNotFound,
                    QStringLiteral("\"%1\" is neither an IP address nor a host name").arg(host));

    // Also discards a server made by an earlier bind(): a client always connects from an ephemeral
    // port.
    releaseTransport();
    m_peerAddress.clear();
    if (!literal.isNull()) {
        startConnecting({ literal });
        return true;
    }
    m_state = StateResolvingHost;
    // The id lets releaseTransport() abort the lookup, and with this as context the callback never
    // runs after the member is gone. The id is cleared first so a later release does not abort a
    // finished lookup.
    m_lookupId = QHostInfo::lookupHost(host, this, [this](const QHostInfo &info) {
        m_lookupId = -1;
        // Every address in the resolver's order: the first that answers wins.
        const QList<QHostAddress> addresses = info.addresses();
        if (addresses.isEmpty())
            failConnecting(QAbstractSocket::HostNotFoundError, info.errorString());
        else
            startConnecting(addresses);
    });
    return true;
}

void QtSocketMember::startConnecting(const QList<QHostAddress> &addresses)
{
    m_state = StateConnecting;
    auto *connector = new TcpConnector(this);
    connect(connector, &TcpConnector::connected, this, &QtSocketMember::adoptConnection);
    connect(connector, &TcpConnector::failed, this, &QtSocketMember::failConnecting);
    m_connector = connector;
    // The port passed isValidPort() above, so the quint16 cast keeps its value; the timeout
    // applies to each address tried.
    connector->start(addresses, quint16(m_remotePort), kConnectTimeoutMs);
}

void QtSocketMember::adoptConnection(int descriptor)
{
    // The connector is done and is detached; the descriptor now belongs to this member.
    dropConnector();
    QTcpSocket *socket = createTcpSocket();
    // Qt does not take a descriptor it refuses, so it is closed here, and the failure is reported
    // like a failed attempt.
    if (!socket->setSocketDescriptor(descriptor)) {
        const QString reason = socket->errorString();
        ::close(descriptor);
        failConnecting(QAbstractSocket::UnknownSocketError, reason);
        return;
    }
    // The state is set before connected() is emitted so its handlers see StateConnected.
    m_state = StateConnected;
    m_peerAddress = dottedAddress(socket->peerAddress());
    Q_EMIT connected(index());
}

void QtSocketMember::failConnecting(QAbstractSocket::SocketError error, const QString &reason)
{
    // The failure is described before releaseTransport(), and the state is set before
    // reportError() so handlers see StateError.
    const SocketFailure failure = describeSocketError(error, SocketActivity::Connecting,
                                                      m_remoteHost.trimmed(), m_remotePort, reason);
    releaseTransport();
    m_state = StateError;
    reportError(failure);
}

void QtSocketMember::dropConnector()
{
    if (TcpConnector *connector = m_connector) {
        m_connector = nullptr;
        // Detached before abort() so the abort cannot call adoptConnection() or failConnecting()
        // again.
        connector->disconnect(this);
        connector->abort();
        connector->deleteLater();
    }
}

bool QtSocketMember::accept(qintptr requestId)
{
    if (m_protocol != Tcp)
        return fail(SocketErrorNumber::kNotSupported,
                    QStringLiteral("A UDP socket cannot accept a connection"));
    if (isBusy())
        return fail(SocketErrorNumber::kAlreadyConnected,
                    QStringLiteral("Cannot accept: the socket is in use (state %1)").arg(int(m_state)));
    // handleConnectionRequest() closes any id still in the set once its emit returns, so accept()
    // can succeed only while connectionRequested() is being delivered; removing the id here is
    // what claims it.
    if (!pendingRequests().remove(requestId))
        return fail(SocketErrorNumber::kInvalidArgument,
                    QStringLiteral("No connection request %1 is waiting").arg(requestId));
    releaseTransport();
    QTcpSocket *socket = createTcpSocket();
    if (!socket->setSocketDescriptor(requestId)) {
        const QString reason = socket->errorString();
        releaseTransport();
        // Qt does not take the descriptor when it refuses it.
        ::close(int(requestId));
        m_state = StateClosed;
        return fail(SocketErrorNumber::kGeneralFailure,
                    QStringLiteral("Cannot take over the connection: %1").arg(reason));
    }
    m_peerAddress = dottedAddress(socket->peerAddress());
    // From here remotePort() reports the peer's port, overwriting the value set before.
    m_remotePort = socket->peerPort();
    m_state = StateConnected;
    // Called after the socket is set up, since it duplicates m_tcp's descriptor.
    keepSendingSide();
    return true;
}

void QtSocketMember::keepSendingSide()
{
    // Without a descriptor to spare, a half-close ends the connection.
    const int descriptor = ::fcntl(int(m_tcp->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
        return;
    auto *writer = new StreamWriter(descriptor, this);
    connect(writer, &StreamWriter::bytesWritten, this, [this](qint64 bytes) { Q_EMIT bytesWritten(index(), bytes); });
    // sendData() sets StateClosing on a lost connection without emitting closed(); this signal
    // completes that close, and the half-closed case as well.
    connect(writer, &StreamWriter::broken, this, [this] {
        if (m_state == StateConnected || m_state == StateClosing)
            announcePeerClose();
    });
    m_writer = writer;
}

QTcpSocket *QtSocketMember::createTcpSocket()
{
    auto *socket = new QTcpSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    // Applies a cap set before the socket existed.
    socket->setReadBufferSize(m_readBufferSize);
    connect(socket, &QTcpSocket::errorOccurred, this, &QtSocketMember::handleTcpError);
    connect(socket, &QTcpSocket::disconnected, this, &QtSocketMember::handleTcpDisconnected);
    connect(socket, &QTcpSocket::readyRead, this,
            [this] { Q_EMIT dataArrived(index(), m_tcp ? m_tcp->bytesAvailable() : 0); });
    connect(socket, &QTcpSocket::bytesWritten, this,
            [this](qint64 bytes) { Q_EMIT bytesWritten(index(), bytes); });
    m_tcp = socket;
    return socket;
}

void QtSocketMember::handleTcpError(QAbstractSocket::SocketError error)
{
    // A close by the peer is reported by disconnected() right after (or
    // already was, when a send found it).
    if (error == QAbstractSocket::RemoteHostClosedError
        && (m_state == StateConnected || m_state == StateClosing))
        return;
    // A connected member names its peer's address and port in the message; otherwise the host and
    // port it was trying to reach.
    const bool wasConnected = m_state == StateConnected;
    const SocketFailure failure = describeSocketError(
        error, wasConnected ? SocketActivity::Connected : SocketActivity::Connecting,
        wasConnected ? m_peerAddress : m_remoteHost.trimmed(),
        wasConnected ? m_tcp->peerPort() : m_remotePort, m_tcp->errorString());
    releaseTransport();
    m_state = StateError;
    reportError(failure);
}

void QtSocketMember::handleTcpDisconnected()
{
    // Disconnections in any other state were already handled or reported.
    if (m_state != StateConnected)
        return;
    // The peer may only have stopped sending and still wait for an answer.
    if (m_writer && !m_writer->isBroken()) {
        m_halfClosed = true;
        m_writer->watchForEnd();
        return;
    }
    announcePeerClose();
}

void QtSocketMember::announcePeerClose()
{
    // m_tcp is kept, so data received before the close can still be taken with getData() until
    // close().
    m_state = StateClosing;
    if (m_writer)
        m_writer->disconnect(this);
    Q_EMIT closed(index());
}

void QtSocketMember::handleConnectionRequest(qintptr descriptor)
{
    // Entered before the emit so that accept() called from a slot finds it.
    pendingRequests().insert(descriptor);
    Q_EMIT connectionRequested(index(), descriptor);
    // Nobody took it: close it now, so the client learns at once instead of
    // waiting on a connection that carries nothing.
    if (pendingRequests().remove(descriptor))
        ::close(int(descriptor));
}

void QtSocketMember::handleAcceptFailure(int errorNumber)
{
    // Reported as the control's out-of-memory error, which leaves the
    // listening socket open: the acceptor resumes by itself once
    // descriptors are free, while the Windows-sockets numbers for these
    // failures would make the session close it.
    reportError({ SocketErrorNumber::kOutOfResources,
                  QStringLiteral("Cannot accept connections on port %1: %2; waiting clients are turned away for now")
                      .arg(localPort())
                      .arg(QString::fromLocal8Bit(std::strerror(errorNumber))) });
}

bool QtSocketMember::sendData(const QByteArray &bytes)
{
    if (m_protocol == Udp)
        return sendDatagram(bytes);
    if (m_state != StateConnected || !m_tcp)
        return fail(SocketErrorNumber::kNotConnected,
                    QStringLiteral("Not connected; %1 bytes not sent").arg(bytes.size()));
    // An empty send succeeds without touching the socket.
    if (bytes.isEmpty())
        return true;
    if (m_writer) {
        // A false return means the connection is gone, not that the writer is full.
        if (m_writer->write(bytes))
            return true;
        // The connection is gone; closed() follows.
        m_state = StateClosing;
        return fail(ErrConnectionReset, QStringLiteral("Connection to %1 lost (%2); %3 bytes not sent")
                                            .arg(m_peerAddress, m_writer->errorString())
                                            .arg(bytes.size()));
    }
    // QTcpSocket queues everything it accepts, so a short count means a socket error.
    if (m_tcp->write(bytes) != bytes.size())
        return fail(SocketErrorNumber::kGeneralFailure,
                    QStringLiteral("Cannot send to %1: %2").arg(m_peerAddress, m_tcp->errorString()));
    return true;
}

QByteArray QtSocketMember::getData(qint64 maxBytes)
{
    if (m_protocol == Udp)
        return takeDatagram();
    if (!m_tcp)
        return {};
    // A negative maxBytes takes everything buffered.
    const QByteArray bytes = maxBytes < 0 ? m_tcp->readAll() : m_tcp->read(maxBytes);
    // Qt resumes reading a full buffer from the kernel only once the buffer
    // has been emptied. After a partial read, setting the cap anew re-arms it,
    // so data still held in the kernel is announced by a later dataArrived().
    if (m_readBufferSize > 0 && m_tcp->bytesAvailable() > 0) {
        // Example: with a cap of 4096 and a full buffer, getData(1000) leaves 3096 bytes; without
        // this, Qt would read no more from the kernel until those were taken.
        m_tcp->setReadBufferSize(m_readBufferSize + 1);
        m_tcp->setReadBufferSize(m_readBufferSize);
    }
    return bytes;
}

qint64 QtSocketMember::bytesAvailable() const
{
    if (m_protocol == Udp)
        return m_udp && m_udp->hasPendingDatagrams() ? qMax<qint64>(0, m_udp->pendingDatagramSize())
                                                     : 0;
    return m_tcp ? m_tcp->bytesAvailable() : 0;
}

qint64 QtSocketMember::bytesToWrite() const
{
    // For UDP, the bytes waiting for a name lookup count as unsent.
    if (m_protocol == Udp)
        return m_waitingBytes;
    if (m_writer)
        return m_writer->bytesToWrite();
    return m_tcp ? m_tcp->bytesToWrite() : 0;
}

qint64 QtSocketMember::bytesHeldBack() const
{
    if (m_protocol == Udp)
        return m_waitingBytes;
    if (m_writer)
        return m_writer->bytesHeldBack();
    if (!m_tcp || m_tcp->bytesToWrite() == 0)
        return 0;
    // Bytes that the kernel would take have simply not been written yet.
    pollfd writable { int(m_tcp->socketDescriptor()), POLLOUT, 0 };
    if (::poll(&writable, 1, 0) > 0 && (writable.revents & POLLOUT))
        return 0;
    return m_tcp->bytesToWrite();
}

void QtSocketMember::setReadBufferSize(qint64 bytes)
{
    // Negative values become 0, which Qt reads as an unlimited buffer.
    m_readBufferSize = qMax<qint64>(0, bytes);
    if (m_tcp)
        m_tcp->setReadBufferSize(m_readBufferSize);
}

void QtSocketMember::close()
{
    releaseTransport();
    m_state = StateClosed;
}

void QtSocketMember::abort()
{
    if (QTcpSocket *socket = m_tcp) {
        // Detached before abort() so its disconnected and error signals reach no handler; abort()
        // also discards queued bytes, so the release below deletes the socket at once instead of
        // lingering.
        socket->disconnect(this);
        socket->abort();
    }
    close();
}

int QtSocketMember::lastError() const
{
    return m_lastError;
}

QString QtSocketMember::errorString() const
{
    return m_errorString;
}

void QtSocketMember::releaseTransport()
{
    dropConnector();
    m_halfClosed = false;
    // Each pointer is cleared before its object is handled, so a signal emitted during teardown
    // finds no transport.
    if (StreamWriter *writer = m_writer) {
        m_writer = nullptr;
        writer->disconnect(this);
        // The writer gets the same kLingerMs limit as a closing socket.
        writer->finish(kLingerMs);
    }
    if (QTcpSocket *socket = m_tcp) {
        m_tcp = nullptr;
        socket->disconnect(this);
        closeGracefully(socket);
    }
    if (ConnectionRequestServer *server = m_server) {
        m_server = nullptr;
        server->disconnect(this);
        // Stops accepting before close() so no held connection is handed out during teardown.
        server->setAccepting(false);
        server->close();
        server->deleteLater();
    }
    if (QUdpSocket *socket = m_udp) {
        m_udp = nullptr;
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
    if (m_lookupId >= 0) {
        // Aborted so the lookup callback never runs for a transport that is gone.
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    // Datagrams waiting for a lookup are dropped, not sent.
    m_waitingDatagrams.clear();
    m_waitingBytes = 0;
}

bool QtSocketMember::fail(int number, const QString &description)
{
    // Returns false so callers can write return fail(...).
    m_lastError = number;
    m_errorString = description;
    return false;
}

void QtSocketMember::reportError(const SocketFailure &failure)
{
    // Records the failure, so lastError() matches, and then emits it; used for failures that
    // arrive outside a call.
    fail(failure.number, failure.description);
    Q_EMIT errorOccurred(index(), failure.number, failure.description);
}
