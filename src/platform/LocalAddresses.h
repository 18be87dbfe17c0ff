#pragma once

#include <QStringList>

// The addresses of the interfaces that are up, each once: IPv4 ones first,
// then IPv6 global and unique-local ones, then IPv6 link-local ones with
// their scope ("fe80::1%eth0"), in interface order; the loopback addresses
// 127.0.0.1 and ::1 come last. Empty when the machine has none.
QStringList localAddresses();
