/*
 * Turns address texts into QHostAddress values and judges them. Brackets are stripped before
 * parsing, the IPv6 wildcard is widened to the dual-stack one for binding, and local addresses are
 * checked against the wildcards, loopback and interface addresses. Host names are tested label by
 * label in their ASCII form. The functions share no state.
 */
#include "HostAddressText.h"

#include <QNetworkInterface>
#include <QStringList>
#include <QUrl>

#include <algorithm>

QString dottedAddress(const QHostAddress &address)
{
    if (address.isNull())
        return {};
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : address.toString();
}

QHostAddress literalAddress(const QString &text)
{
    QString trimmed = text.trimmed();
    // Brackets are removed only when both are present: "[::1]" becomes "::1", while "[::1" is
    // parsed as it stands and fails.
    if (trimmed.startsWith(u'[') && trimmed.endsWith(u']'))
        trimmed = trimmed.mid(1, trimmed.size() - 2);
    QHostAddress address;
    if (trimmed.isEmpty() || !address.setAddress(trimmed))
        return {};
    return address;
}

QHostAddress bindAddress(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QHostAddress(QHostAddress::Any);
    const QHostAddress address = literalAddress(text);
    return address == QHostAddress(QHostAddress::AnyIPv6) ? QHostAddress(QHostAddress::Any) : address;
}

// Checked here rather than left to the kernel, which may be set to allow
// binding foreign addresses (ip_nonlocal_bind).
bool isLocalAddress(const QHostAddress &address)
{
    if (address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::Any)
        || address == QHostAddress(QHostAddress::AnyIPv6) || address.isLoopback())
        return true;
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return std::any_of(own.begin(), own.end(), [&](const QHostAddress &candidate) {
        // The tolerant comparison lets an IPv4 interface address match the same address mapped
        // into IPv6.
        return candidate.isEqual(address, QHostAddress::TolerantConversion);
    });
}

bool isValidPort(int port)
{
    return port >= 1 && port <= 65535;
}

bool isPlausibleHostName(const QString &host)
{
    const auto numeric = [](QStringView text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'.' || (c >= u'0' && c <= u'9'); });
    };
    // Letters, digits, '_' and inner '-', at most 63 of them.
    const auto label = [](QStringView part) {
        const auto allowed = [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                || c == u'-';
        };
        return !part.isEmpty() && part.size() <= 63 && part.front() != u'-' && part.back() != u'-'
            && std::all_of(part.begin(), part.end(), allowed);
    };
    if (host.isEmpty() || numeric(host))
        return false;
    // Non-ASCII names are converted first, so the limits below count what DNS sees; a trailing dot
    // ends an absolute name and is no label.
    QString ace = QString::fromLatin1(QUrl::toAce(host));
    if (ace.endsWith(QLatin1Char('.')))
        ace.chop(1);
    // A text of only "." is empty after the chop and fails here.
    if (ace.isEmpty() || ace.size() > 253)
        return false;
    const QStringList labels = ace.split(QLatin1Char('.'));
    // "a..b" yields an empty label, which fails.
    return std::all_of(labels.begin(), labels.end(),
                       label);
}
