/*
 * Finds serial devices by pairing the links of a by-id folder with the ports that QSerialPortInfo
 * reports, and watches for changes. listSerialDevices first turns each live link into a device
 * whose path is the link and whose node is its target. It then adds each reported port that no
 * link leads to. describe() fills maker, product and serial number from the matching port.
 * SerialDeviceWatch watches the nearest existing folder of the by-id path and /dev through
 * inotify, then on a change rebuilds those watches and emits devicesChanged.
 */
#include "SerialDevices.h"

#include "InotifyWatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QTimer>

#include <sys/inotify.h>

namespace {

constexpr quint32 kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE_SELF
    | IN_MOVE_SELF;

SerialDevice describe(const QString &path, const QString &node, const QList<QSerialPortInfo> &ports)
{
    // The descriptive fields stay empty when no reported port has this node as its location.
    SerialDevice device { path, node, {}, {}, {} };
    for (const QSerialPortInfo &port : ports) {
        if (port.systemLocation() != node)
            continue;
        device.manufacturer = port.manufacturer();
        device.product = port.description();
        device.serialNumber = port.serialNumber();
        break;
    }
    return device;
}

// Walks up to the first folder that exists, stopping at the root. Example: "/dev/serial/by-id"
// with only /dev present gives "/dev".
QString nearestExistingFolder(QString folder)
{
    folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo(folder).isDir() && folder != QDir::rootPath())
        folder = QFileInfo(folder).absolutePath();
    return folder;
}

} // namespace

QString SerialDevice::label() const
{
    QStringList words;
    for (const QString &word : { manufacturer, product }) {
        if (!word.isEmpty() && !words.contains(word))
            words << word;
    }
    // Identical maker and product are shown once. With neither known, the label is the file name
    // of the path.
    QString text = words.isEmpty() ? QFileInfo(path).fileName() : words.join(u' ');
    if (!serialNumber.isEmpty())
        text += QStringLiteral(" (%1)").arg(serialNumber);
    return text;
}

QList<SerialDevice> listSerialDevices(const QString &byIdFolder)
{
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    QList<SerialDevice> devices;
    QStringList nodesNamed;
    const QDir folder(byIdFolder);
    // QDir::System includes device-node entries that QDir::Files alone leaves out. Sorting by name
    // keeps the order stable between calls.
    const QFileInfoList links = folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        const QString node = link.canonicalFilePath();
        if (node.isEmpty())
            continue; // a link to a node that went away
        devices << describe(link.absoluteFilePath(), node, ports);
        nodesNamed << node;
    }
    for (const QSerialPortInfo &port : ports) {
        if (!nodesNamed.contains(port.systemLocation()))
            devices << describe(port.systemLocation(), port.systemLocation(), ports);
    }
    return devices;
}

const SerialDevice *findSerialDevice(const QList<SerialDevice> &devices, const QString &path)
{
    // canonicalFilePath is empty for a path that does not exist, so an absent device can match
    // only by its literal path.
    const QString node = QFileInfo(path).canonicalFilePath();
    for (const SerialDevice &device : devices) {
        if (device.path == path || (!node.isEmpty() && device.node == node))
            return &device;
    }
    return nullptr;
}

SerialDeviceWatch::SerialDeviceWatch(const QString &byIdFolder, QObject *parent)
    : QObject(parent), m_byIdFolder(byIdFolder)
{
    arm();
}

SerialDeviceWatch::~SerialDeviceWatch()
{
    disarm();
}

void SerialDeviceWatch::arm()
{
    // removeDuplicates stops /dev from being watched twice when it is itself the nearest existing
    // folder.
    QStringList folders { nearestExistingFolder(m_byIdFolder), QStringLiteral("/dev") };
    folders.removeDuplicates();
    for (const QString &folder : std::as_const(folders)) {
        const int id = InotifyWatcher::instance().watch(folder, kFolderEvents, [this](quint32) {
            // A plug creates a node and several links at once: one report.
            if (m_changePending)
                return;
            // The flag folds a burst of events into one report. The zero timer lets the rest of
            // the burst arrive first.
            m_changePending = true;
            QTimer::singleShot(0, this, [this] {
                m_changePending = false;
                // The by-id folder may have come or gone with the device.
                disarm();
                arm();
                Q_EMIT devicesChanged();
            });
        });
        // A failed watch (negative id) is not stored, so disarm() never unwatches it.
        if (id >= 0)
            m_watchIds << id;
    }
}

void SerialDeviceWatch::disarm()
{
    for (const int id : std::as_const(m_watchIds))
        InotifyWatcher::instance().unwatch(id);
    m_watchIds.clear();
}
