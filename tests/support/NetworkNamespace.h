#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Moves this thread into a fresh network namespace with only loopback, up,
// and back into the original one at the end. Sockets opened meanwhile
// belong to the new namespace, so its sysctls govern them.
class NetworkNamespaceScope
{
public:
    NetworkNamespaceScope()
    {
        m_original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (m_original < 0) {
            m_problem = QStringLiteral("cannot open /proc/thread-self/ns/net: ") + QString::fromLocal8Bit(strerror(errno));
            return;
        }
        if (::unshare(CLONE_NEWNET) != 0) {
            m_problem = QStringLiteral("unshare(CLONE_NEWNET) failed: ") + QString::fromLocal8Bit(strerror(errno));
            return;
        }
        m_entered = true;
        if (!bringLoopbackUp())
            m_problem = QStringLiteral("cannot bring up lo in the new namespace");
    }
    ~NetworkNamespaceScope()
    {
        if (m_entered && ::setns(m_original, CLONE_NEWNET) != 0)
            ADD_FAILURE() << "cannot return to the original network namespace: " << strerror(errno);
        if (m_original >= 0)
            ::close(m_original);
    }
    NetworkNamespaceScope(const NetworkNamespaceScope &) = delete;
    NetworkNamespaceScope &operator=(const NetworkNamespaceScope &) = delete;

    // Empty when the namespace is ready.
    QString problem() const { return m_problem; }

    // Writes a sysctl of this namespace, e.g. "ipv4/icmp_echo_ignore_all".
    bool setSysctl(const char *name, const QByteArray &value)
    {
        QFile file(QStringLiteral("/proc/sys/net/") + QString::fromLatin1(name));
        return file.open(QIODevice::WriteOnly) && file.write(value) == value.size();
    }

    // Runs ip(8) in this namespace; false when it is missing or fails.
    static bool ip(const QStringList &arguments)
    {
        return QProcess::execute(QStringLiteral("ip"), arguments) == 0;
    }

private:
    static bool bringLoopbackUp()
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        ifreq request {};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
        request.ifr_flags |= IFF_UP;
        up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
        ::close(fd);
        return up;
    }

    int m_original = -1;
    bool m_entered = false;
    QString m_problem;
};

#define ENTER_OWN_NAMESPACE(scope)                                                                 \
    NetworkNamespaceScope scope;                                                                   \
    if (!scope.problem().isEmpty())                                                                \
        GTEST_SKIP() << "needs a network namespace of its own: " << qPrintable(scope.problem())


