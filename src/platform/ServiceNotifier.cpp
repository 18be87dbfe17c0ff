#include "ServiceNotifier.h"

#include <QByteArray>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// The service manager's notification protocol: one datagram with the
// message to the socket named in $NOTIFY_SOCKET ('@' for the abstract
// namespace). Written here instead of linking libsystemd, which with its
// compression and crypto libraries would cost the daemon about 1 MB.
bool notifyServiceManager(const char *message)
{
    const QByteArray path = qgetenv("NOTIFY_SOCKET");
    sockaddr_un address {};
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path
        || (path[0] != '/' && path[0] != '@'))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (path[0] == '@')
        address.sun_path[0] = '\0';
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const size_t size = std::strlen(message);
    const bool sent = ::sendto(fd, message, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&address),
                               length) == ssize_t(size);
    ::close(fd);
    return sent;
}

} // namespace

bool notifyServiceReady()
{
    // The socket stays in the environment for the stopping message.
    return notifyServiceManager("READY=1");
}

bool notifyServiceStopping()
{
    return notifyServiceManager("STOPPING=1");
}
