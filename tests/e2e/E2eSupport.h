#pragma once

#include "support/Bytes.h"
#include "support/FdIo.h"
#include "support/Files.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class QTcpSocket;

// Small tools shared by the whole-program tests.
namespace e2e {

// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freeTcpPort();

// `size` bytes in which every byte value 0..255 occurs, in an order that
// differs from block to block so that a lost or repeated block shows.
QByteArray allByteValues(int size, int seed = 0);

// A [Session<number>] section: a TCP server on 127.0.0.1:port for COM<connector>,
// sending serial data as it comes and dropping it while no client is there;
// with virtualPort, COM<connector> is a virtual port the program makes.
QString serverSessionSection(int number, int connector, quint16 port, bool autoActivate, bool virtualPort = false);

// A client of 127.0.0.1:port once its connection is made or refused.
std::unique_ptr<QTcpSocket> connectedClient(quint16 port);

// The value of a key in INI text, names matched case-insensitively; a null
// string when the section or key is missing.
QString iniValue(const QString &text, const QString &section, const QString &key);

// Equal byte arrays; otherwise says the sizes and the first difference
// instead of printing kilobytes of binary.
::testing::AssertionResult sameBytes(const QByteArray &actual, const QByteArray &expected);

// Matches an error log line of a server session on this port whose message
// contains the text ("TCP/IP Status: Listening...").
std::function<bool(const QString &)> serverLogLine(const QString &message, quint16 port);

} // namespace e2e
