#include "AddressWatch.h"

#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kFallbackCheckMs = 2000;

int openRouteSocket()
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

AddressWatch::AddressWatch(QObject *parent) : QObject(parent)
{
    // One signal for a burst: an interface coming up reports its link and
    // each of its addresses one by one.
    m_settle.setSingleShot(true);
    m_settle.setInterval(0);
    connect(&m_settle, &QTimer::timeout, this, &AddressWatch::changed);
    m_fd = openRouteSocket();
    if (m_fd < 0) {
        m_settle.setSingleShot(false);
        m_settle.setInterval(kFallbackCheckMs);
        m_settle.start();
        return;
    }
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AddressWatch::readNotifications);
}

AddressWatch::~AddressWatch()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void AddressWatch::readNotifications()
{
    // The messages only say that something changed; what changed is looked
    // up by the receivers, so the contents are dropped. A full socket
    // (ENOBUFS) means changes were missed: a change all the same.
    char buffer[8192];
    while (::recv(m_fd, buffer, sizeof buffer, 0) > 0 || errno == ENOBUFS) {
    }
    m_settle.start();
}
