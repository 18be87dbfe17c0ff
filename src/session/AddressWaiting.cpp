// A server session bound to one address of the machine: it waits while the
// address is not there (an interface still coming up, a DHCP lease not yet
// taken) and listens as soon as it appears; if it goes away, the session
// waits again.
#include "SessionEngine.h"

#include "platform/AddressWatch.h"
#include "platform/HostAddressText.h"
#include "platform/SocketMember.h"

namespace {

// A wildcard or an address that is no literal never comes or goes.
bool mayComeAndGo(const QString &text)
{
    const QHostAddress address = bindAddress(text);
    return !address.isNull() && address != QHostAddress(QHostAddress::Any)
           && address != QHostAddress(QHostAddress::AnyIPv4) && !address.isLoopback();
}

} // namespace

bool SessionEngine::listenOnLocalAddress()
{
    const QString address = m_settings.LocalIP.trimmed();
    if (mayComeAndGo(address) && !m_addressWatch) {
        m_addressWatch = new AddressWatch(this);
        connect(m_addressWatch, &AddressWatch::changed, this, &SessionEngine::followAddressChanges);
    }
    SocketMember *member = socket(0);
    if (mayComeAndGo(address) && !isLocalAddress(bindAddress(address))) {
        member->close();
        setStatus(NetworkLine, LineState::WaitingForAddress, address);
        return true;
    }
    if (!member->bind(portNumberValue(), address) || (!m_record.UseUDP && !member->listen()))
        return false;
    setStatus(NetworkLine, LineState::Listening);
    return true;
}

void SessionEngine::followAddressChanges()
{
    if (!isActive() || !isServer())
        return;
    const LineState line = lineState(NetworkLine);
    const bool listening = line == LineState::Listening || line == LineState::Connected;
    const bool present = isLocalAddress(bindAddress(m_settings.LocalIP));
    if (present == listening)
        return;
    if (!present)
        LogErrors(QStringLiteral("Local address %1 went away").arg(m_settings.LocalIP.trimmed()));
    // A listener that cannot start now says why and stays active: the next
    // change of the addresses tries again.
    if (!listenOnLocalAddress())
        setStatus(NetworkLine, LineState::Failed, socket(0)->errorString());
}

void SessionEngine::stopWatchingAddresses()
{
    delete m_addressWatch;
    m_addressWatch = nullptr;
}
