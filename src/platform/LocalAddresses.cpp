#include "LocalAddresses.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace {

// Where an address goes in the list: the order of the groups above.
int groupOf(const QHostAddress &ip)
{
    if (ip.isLoopback())
        return 3;
    if (ip.protocol() == QAbstractSocket::IPv4Protocol)
        return 0;
    return ip.isLinkLocal() ? 2 : 1;
}

} // namespace

QStringList localAddresses()
{
    QStringList groups[4];
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &networkInterface : interfaces) {
        const auto flags = networkInterface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp))
            continue;
        // Loopback has no carrier to report, so "up" is enough for it.
        if (!flags.testFlag(QNetworkInterface::IsLoopBack) && !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        const QList<QNetworkAddressEntry> entries = networkInterface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress ip = entry.ip();
            // Site-local and other deprecated or odd IPv6 kinds stay out;
            // a mapped IPv4 address is not an interface address.
            if (ip.protocol() == QAbstractSocket::IPv6Protocol && !ip.isGlobal() && !ip.isLinkLocal()
                && !ip.isUniqueLocalUnicast() && !ip.isLoopback())
                continue;
            QStringList &group = groups[groupOf(ip)];
            const QString text = ip.toString();
            if (!group.contains(text))
                group.append(text);
        }
    }
    return groups[0] + groups[1] + groups[2] + groups[3];
}
