#pragma once

#include "support/Wait.h"

#include <QByteArray>
#include <QIODevice>
#include <QRandomGenerator>

// Bytes to send in tests, the same on every run: seeded by their size
// unless a seed is given, so that two streams of different sizes differ.
inline QByteArray randomBytes(qsizetype size, quint32 seed = 0)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed != 0 ? seed : quint32(size));
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// The 256 byte values in order.
inline QByteArray everyByteValue()
{
    QByteArray bytes(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    return bytes;
}

// Reads from a socket (or any device) until `count` bytes have come or the
// time is up.
inline QByteArray readFromDevice(QIODevice &device, qsizetype count, int timeoutMs = 20000)
{
    QByteArray received;
    waitUntil([&] {
        received += device.readAll();
        return received.size() >= count;
    }, timeoutMs);
    return received;
}
