#pragma once

#include <QFile>
#include <QString>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Raw Unix-domain sockets for tests that must do what Qt's classes do not:
// leave a socket file behind, shut down one direction, or take datagrams.

// A socket of the given type (SOCK_STREAM, SOCK_DGRAM, with flags) bound to
// the path; connected instead when connect is true. -1 on any failure.
inline int unixSocket(const QString &path, int type, bool connect = false)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const auto *raw = reinterpret_cast<const sockaddr *>(&address);
    if ((connect ? ::connect(fd, raw, sizeof address) : ::bind(fd, raw, sizeof address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
