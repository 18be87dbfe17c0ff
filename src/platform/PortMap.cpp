/*
 * Keeps the configured overrides from COM number to device in a hash. Ports without an entry fall
 * back to the numbered built-in UART.
 */
#include "PortMap.h"

void PortMap::setDevice(int portNumber, const QString &devicePath)
{
    m_devices.insert(portNumber, devicePath);
}

void PortMap::removeDevice(int portNumber)
{
    m_devices.remove(portNumber);
}

void PortMap::clear()
{
    m_devices.clear();
}

QString PortMap::devicePath(int portNumber) const
{
    const auto it = m_devices.constFind(portNumber);
    if (it != m_devices.constEnd())
        return *it;
    // The port number is one-based and the device suffix zero-based: COM5 without an entry gives
    // /dev/ttyS4.
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

PortMap &PortMap::global()
{
    static PortMap map;
    return map;
}
