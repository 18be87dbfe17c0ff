#pragma once

#include "platform/SerialDevices.h"

#include <QDialog>
#include <QHash>

#include <memory>
#include <optional>

namespace Ui { class SerialDevicesDialog; }

// frmSerialDevices: the serial devices present and the COMn each is mapped
// to. The user maps the chosen device to a COMn (which then leads to that
// device only) or unmaps it; the list follows devices as they are plugged
// in and removed. The map is that of [Ports]: COMn -> device path.
class SerialDevicesDialog : public QDialog
{
    Q_OBJECT
public:
    SerialDevicesDialog(const QHash<int, QString> &ports, const QString &byIdFolder, QWidget *parent = nullptr);
    ~SerialDevicesDialog() override;

    QHash<int, QString> ports() const { return m_ports; }
    // Maps the device on the list's row to COMn (connector n); n = 0 unmaps it.
    void mapDevice(int row, int connector);

private:
    void showDevices();
    void showSelection();
    int connectorOf(const SerialDevice &device) const;
    // The device as listed: a by-id link by its name, any other by its path.
    QString shownName(const SerialDevice &device) const;
    void widenToColumns();

    std::unique_ptr<Ui::SerialDevicesDialog> m_ui;
    QHash<int, QString> m_ports;
    QList<SerialDevice> m_devices;
    QString m_byIdFolder;
    SerialDeviceWatch m_watch;
};

// Shows the dialog modally; the edited map, or nothing when cancelled.
std::optional<QHash<int, QString>> showSerialDevicesDialog(
    QWidget *parent, const QHash<int, QString> &ports,
    const QString &byIdFolder = QString::fromLatin1(kSerialByIdFolder));
