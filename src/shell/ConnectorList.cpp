/*
 * Keeps one shared list model in which row n always stands for connector n and shows its name,
 * with the device PortMap maps to it appended. The constructor fills plain names. After that, the
 * device watch's devicesChanged signal or an explicit refresh rewrites only the rows whose text
 * has changed. connectorFor turns a shown or typed text back into the row number.
 */
#include "ConnectorList.h"

#include "config/SessionSettings.h"
#include "platform/PortMap.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringListModel>

namespace {

// Row 0 and unmapped connectors keep the plain name. A mapped one gets its device's label, or,
// when no listed device matches the mapped path, just that path's file name.
QString entryText(int n, const QList<SerialDevice> &devices)
{
    const QString name = SessionLists::connectorName(n);
    const QHash<int, QString> &map = PortMap::global().devices();
    const auto mapped = map.constFind(n);
    if (n == 0 || mapped == map.constEnd())
        return name;
    const SerialDevice *device = findSerialDevice(devices, *mapped);
    return name + QStringLiteral(" — ") + (device ? device->label() : QFileInfo(*mapped).fileName());
}

} // namespace

ConnectorList::ConnectorList()
    : QObject(QCoreApplication::instance())
    , m_model(new QStringListModel(this))
    , m_watch(std::make_unique<SerialDeviceWatch>())
{
    QStringList names;
    for (int n = 0; n < SessionLists::kConnectorCount; ++n)
        names << SessionLists::connectorName(n);
    m_model->setStringList(names);
    connect(m_watch.get(), &SerialDeviceWatch::devicesChanged, this, &ConnectorList::refresh);
}

ConnectorList &ConnectorList::instance()
{
    // Parented to the application, which deletes it at its end.
    static ConnectorList *list = new ConnectorList;
    return *list;
}

// Destroying the old watch drops its connection, so only the new folder's changes trigger refresh.
// The immediate refresh shows that folder's devices at once.
void ConnectorList::setByIdFolder(const QString &folder)
{
    m_watch = std::make_unique<SerialDeviceWatch>(folder);
    connect(m_watch.get(), &SerialDeviceWatch::devicesChanged, this, &ConnectorList::refresh);
    refresh();
}

void ConnectorList::refresh()
{
    const QList<SerialDevice> devices = listSerialDevices(m_watch->byIdFolder());
    // Row by row and only where the text changes: a reset would clear the
    // selection of every session window.
    for (int n = 0; n < SessionLists::kConnectorCount; ++n) {
        const QModelIndex entry = m_model->index(n);
        const QString text = entryText(n, devices);
        if (entry.data().toString() != text)
            m_model->setData(entry, text);
    }
}

// Both comparisons ignore case, so "com3" and the full decorated entry text both give 3. The first
// matching row wins.
int ConnectorList::connectorFor(const QString &text) const
{
    for (int n = 0; n < SessionLists::kConnectorCount; ++n) {
        if (text.compare(m_model->index(n).data().toString(), Qt::CaseInsensitive) == 0
            || text.compare(SessionLists::connectorName(n), Qt::CaseInsensitive) == 0)
            return n;
    }
    return -1;
}
