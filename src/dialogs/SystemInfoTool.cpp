/*
 * Looks up a fixed list of desktop tools by name on PATH, in list order, and starts the first one
 * found as a detached process. systemSummary instead builds a text report from the program's
 * version, the Qt version, the kernel and what the platform helpers find of serial devices and
 * local addresses, with localised labels.
 */
#include "SystemInfoTool.h"

#include "localisation/ResourceStrings.h"
#include "platform/LocalAddresses.h"
#include "platform/SerialDevices.h"

#include <QProcess>
#include <QSysInfo>
#include <QStandardPaths>

QStringList knownSystemInfoTools()
{
    return {
        QStringLiteral("hardinfo2"),
        QStringLiteral("hardinfo"),
        QStringLiteral("kinfocenter"),
        QStringLiteral("gnome-system-monitor"),
        QStringLiteral("plasma-systemmonitor"),
        QStringLiteral("ksysguard"),
        QStringLiteral("mate-system-monitor"),
        QStringLiteral("xfce4-taskmanager"),
        QStringLiteral("lxtask"),
    };
}

QString findSystemInfoTool()
{
    for (const QString &tool : knownSystemInfoTools()) {
        // An empty result means this name is not on PATH, so the next name is tried.
        const QString path = QStandardPaths::findExecutable(tool);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

bool startSystemInfoTool()
{
    const QString tool = findSystemInfoTool();
    // Short-circuits: when no tool is found, startDetached is never called. The tool gets an empty
    // argument list.
    return !tool.isEmpty() && QProcess::startDetached(tool, {});
}

QString systemSummary()
{
    QStringList devices;
    // Uses listSerialDevices with its default folder; each device becomes one "path — label" line.
    for (const SerialDevice &device : listSerialDevices())
        devices << device.path + QStringLiteral(" — ") + device.label();
    const QStringList addresses = localAddresses();
    const QString none = LoadResString(5425);
    // Every list item starts on its own line, indented four blanks. An empty list shows the "none"
    // text in its place.
    const QString list = QStringLiteral("\n    ");
    return QStringList {
        LoadResString(5420) + QStringLiteral(": Velloca ") + QStringLiteral(VELLOCA_VERSION),
        LoadResString(5421) + QStringLiteral(": ") + QString::fromLatin1(qVersion()),
        LoadResString(5422) + QStringLiteral(": ") + QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion(),
        LoadResString(5423) + u':' + list + (devices.isEmpty() ? none : devices.join(list)),
        LoadResString(5424) + u':' + list + (addresses.isEmpty() ? none : addresses.join(list)),
    }.join(u'\n');
}
