#pragma once

#include "platform/SerialDevices.h"

#include <QObject>

#include <memory>

class QStringListModel;

// The connector list of every session window: "None", COM1 ... COM256, with
// the device that [Ports] maps to a COMn shown beside it ("COM3 — FTDI
// FT232R (A1B2C3)"). The entry's index stays the connector number. One model
// for all sessions; it follows the map and the devices plugged in.
class ConnectorList : public QObject
{
    Q_OBJECT
public:
    static ConnectorList &instance();

    QStringListModel *model() const { return m_model; }
    // Shows the map and the devices as they are now.
    void refresh();
    // Where the devices' links are looked for; tests use a folder of their own.
    void setByIdFolder(const QString &folder);
    QString byIdFolder() const { return m_watch->byIdFolder(); }

    // The connector an entry's text or a typed name (COM3, com3) stands
    // for; -1 for none.
    int connectorFor(const QString &text) const;

private:
    ConnectorList();

    QStringListModel *m_model;
    std::unique_ptr<SerialDeviceWatch> m_watch;
};
