#pragma once

#include <QHostAddress>
#include <QString>

// Checks and conversions of the address texts a socket member is given.

// Dotted form of an IPv4 address, also of one mapped into IPv6 (::ffff:);
// other IPv6 addresses in their usual form; empty for a null address.
QString dottedAddress(const QHostAddress &address);

// The address a literal names, with or without brackets ("::1", "[::1]",
// "fe80::1%eth0"); a null address for anything else, a host name included.
QHostAddress literalAddress(const QString &text);

// The address a socket binds for a local address text: an empty text and
// "::" are the dual-stack wildcard, which takes IPv4 clients too (a plain
// "::" would take IPv6 only); "0.0.0.0" stays IPv4 only. Null when the text
// is no literal.
QHostAddress bindAddress(const QString &text);

// True for the wildcard addresses, loopback and the addresses of this
// machine's interfaces.
bool isLocalAddress(const QHostAddress &address);

bool isValidPort(int port);

// True when the text could be a DNS name, so it is worth a lookup; false for
// text such as "1.2.3.999" or "my host", which fails at once instead of as a
// later "host not found".
bool isPlausibleHostName(const QString &host);
