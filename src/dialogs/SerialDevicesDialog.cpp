/*
 * Lists the serial devices found under the by-id folder in a tree, one row per device, with the
 * connector each is mapped to. It edits a private copy of the COMn-to-path map, which
 * showSerialDevicesDialog returns only on accept. Every change, whether from the Map and Unmap
 * buttons or from the device watch, goes through showDevices. showDevices rebuilds the rows, keeps
 * the chosen device by its path and refreshes the controls through showSelection. Tree row numbers
 * match m_devices indexes because both are filled in the same order.
 */
#include "SerialDevicesDialog.h"
#include "ui_SerialDevicesDialog.h"

#include "config/SessionSettings.h"
#include "localisation/ResourceStrings.h"
#include "viewsupport/ApplyResourceStrings.h"

#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;

namespace {

// Column order of the tree. DeviceColumn also carries the device's path as user data, which is how
// the chosen device is found again after a rebuild.
enum Column { DeviceColumn, ManufacturerColumn, ProductColumn, SerialColumn, ConnectorColumn };

} // namespace

SerialDevicesDialog::SerialDevicesDialog(const QHash<int, QString> &ports, const QString &byIdFolder, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::SerialDevicesDialog>())
    , m_ports(ports)
    , m_byIdFolder(byIdFolder)
    , m_watch(byIdFolder)
{
    m_ui->setupUi(this);
    ApplyResourceStrings(this);
    m_ui->lstDevices->setHeaderLabels({ LoadResString(5401), LoadResString(5402), LoadResString(5403),
                                        LoadResString(5404), LoadResString(5405) });
    // Entry 0 means not mapped, so a combo index equals the connector number that mapDevice takes.
    m_ui->cboConnector->addItem(LoadResString(5408));
    for (int n = 1; n < SessionLists::kConnectorCount; ++n)
        m_ui->cboConnector->addItem(SessionLists::connectorName(n));

    connect(m_ui->lstDevices, &QTreeWidget::currentItemChanged, this, &SerialDevicesDialog::showSelection);
    // Passes the current row, which is -1 when nothing is chosen; mapDevice ignores such rows.
    connect(m_ui->cmdMap, &QPushButton::clicked, this, [this] {
        mapDevice(m_ui->lstDevices->currentIndex().row(), m_ui->cboConnector->currentIndex());
    });
    connect(m_ui->cmdUnmap, &QPushButton::clicked, this,
            [this] { mapDevice(m_ui->lstDevices->currentIndex().row(), 0); });
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_watch, &SerialDeviceWatch::devicesChanged, this, &SerialDevicesDialog::showDevices);
    // Filled once here; after this, each devicesChanged from the watch refills the list.
    showDevices();
    // Opens wide enough for every column, as far as the screen allows.
    widenToColumns();
}

SerialDevicesDialog::~SerialDevicesDialog() = default;

QString SerialDevicesDialog::shownName(const SerialDevice &device) const
{
    // Every link of the by-id folder has the same long folder in front.
    const QFileInfo path(device.path);
    // Compares the link's parent folder with the by-id folder itself, both made absolute. With
    // folder F, a path "F/x" shows as "x", and a path anywhere else shows whole.
    return path.absolutePath() == QFileInfo(m_byIdFolder).absoluteFilePath() ? path.fileName() : device.path;
}

void SerialDevicesDialog::widenToColumns()
{
    const QTreeWidget *list = m_ui->lstDevices;
    // The room the list needs beyond its columns: the frame on both sides plus a vertical scroll
    // bar.
    int columns = 2 * list->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int column = 0; column < list->columnCount(); ++column)
        columns += list->columnWidth(column);
    // The dialog grows only by what the columns lack over the list's own size hint, never less
    // than its hint. For example, columns needing 700 against a list hint of 500 add 200 to the
    // dialog's hinted width.
    int width = sizeHint().width() + qMax(0, columns - list->sizeHint().width());
    if (const QScreen *screen = this->screen())
        width = qMin(width, screen->availableGeometry().width() * 9 / 10);
    // The width was capped at nine tenths of the screen's free width, then raised back to the hint
    // here, so the layout is never squeezed below what it asks for.
    resize(qMax(width, sizeHint().width()), sizeHint().height());
}

int SerialDevicesDialog::connectorOf(const SerialDevice &device) const
{
    for (auto it = m_ports.cbegin(); it != m_ports.cend(); ++it) {
        // Matches the device against each mapped path through findSerialDevice over a one-element
        // list. The first match in hash order wins, and 0 means no connector leads to it.
        if (findSerialDevice({ device }, it.value()))
            return it.key();
    }
    return 0;
}

void SerialDevicesDialog::showDevices()
{
    // Remembered by path, not by row, because the rows are rebuilt and the device may have moved
    // or gone.
    const QString chosen = m_ui->lstDevices->currentItem()
        ? m_ui->lstDevices->currentItem()->data(DeviceColumn, Qt::UserRole).toString() : QString();
    m_devices = listSerialDevices(m_byIdFolder);
    // clear() deletes the old items, so no item pointer taken before this line survives it.
    m_ui->lstDevices->clear();
    for (const SerialDevice &device : std::as_const(m_devices)) {
        const int connector = connectorOf(device);
        auto *item = new QTreeWidgetItem(m_ui->lstDevices, { shownName(device), device.manufacturer,
            device.product, device.serialNumber, connector > 0 ? SessionLists::connectorName(connector) : QString() });
        item->setData(DeviceColumn, Qt::UserRole, device.path);
        item->setToolTip(DeviceColumn, device.path + u" \u2192 "_s + device.node);
        if (device.path == chosen)
            m_ui->lstDevices->setCurrentItem(item);
    }
    // When the chosen device is gone, the first row is chosen instead, if there is any row.
    if (!m_ui->lstDevices->currentItem() && m_ui->lstDevices->topLevelItemCount() > 0)
        m_ui->lstDevices->setCurrentItem(m_ui->lstDevices->topLevelItem(0));
    for (int column = 0; column < m_ui->lstDevices->columnCount(); ++column)
        m_ui->lstDevices->resizeColumnToContents(column);
    m_ui->lblNoDevices->setVisible(m_devices.isEmpty());
    // Called in every case, so the buttons and combo match the new rows even when no current item
    // is set.
    showSelection();
}

void SerialDevicesDialog::showSelection()
{
    const int row = m_ui->lstDevices->currentIndex().row();
    // Rejects -1 and any row beyond m_devices before m_devices is indexed below.
    const bool chosen = row >= 0 && row < m_devices.size();
    m_ui->cboConnector->setEnabled(chosen);
    m_ui->cmdMap->setEnabled(chosen);
    // Unmap is offered only for a device that some connector leads to.
    m_ui->cmdUnmap->setEnabled(chosen && connectorOf(m_devices[row]) > 0);
    // The combo shows the device's connector, or "Not mapped" at index 0.
    if (chosen)
        m_ui->cboConnector->setCurrentIndex(connectorOf(m_devices[row]));
}

void SerialDevicesDialog::mapDevice(int row, int connector)
{
    // Rows out of range, such as -1 from an empty list, leave the map unchanged.
    if (row < 0 || row >= m_devices.size())
        return;
    // One connector per device: a device mapped anew leaves its old COMn.
    for (int old = connectorOf(m_devices[row]); old > 0; old = connectorOf(m_devices[row]))
        m_ports.remove(old);
    // Connector 0 leaves the device unmapped. Inserting at a COMn that led to another device
    // replaces that device's mapping, since the hash holds one path per key.
    if (connector > 0)
        m_ports.insert(connector, m_devices[row].path);
    // Rebuilt so the Connector column and the buttons reflect the new map.
    showDevices();
}

std::optional<QHash<int, QString>> showSerialDevicesDialog(QWidget *parent, const QHash<int, QString> &ports,
                                                           const QString &byIdFolder)
{
    SerialDevicesDialog dialog(ports, byIdFolder, parent);
    // The map is copied out only after an accept; otherwise the edits are lost with the dialog.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.ports();
}
