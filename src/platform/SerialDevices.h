#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The serial devices present on this machine, named the way a user finds
// them again after a reboot or a replug: the udev link of /dev/serial/by-id
// when there is one, else the device node (ttyUSB, ttyACM, ttyS).
struct SerialDevice
{
    QString path;         // what [Ports] stores: the by-id link or the node
    QString node;         // the node the path leads to, e.g. /dev/ttyUSB0
    QString manufacturer;
    QString product;
    QString serialNumber;

    // "FTDI FT232R (A1B2C3)": maker, product and serial number where known,
    // else the file name of the path.
    QString label() const;
};

inline constexpr char kSerialByIdFolder[] = "/dev/serial/by-id";

// Devices listed by the links in byIdFolder (tests point it at a folder of
// their own), then every serial port the system knows that no link names.
QList<SerialDevice> listSerialDevices(const QString &byIdFolder = QString::fromLatin1(kSerialByIdFolder));

// The device a [Ports] entry names, found by its path or the node it leads
// to; nullptr when it is not present.
const SerialDevice *findSerialDevice(const QList<SerialDevice> &devices, const QString &path);

// Tells when a serial device may have been plugged in or removed: the
// by-id folder (or, while it does not exist, the folder it will appear in)
// and /dev are watched through inotify, so nothing runs while nothing
// changes.
class SerialDeviceWatch : public QObject
{
    Q_OBJECT
public:
    explicit SerialDeviceWatch(const QString &byIdFolder = QString::fromLatin1(kSerialByIdFolder),
                               QObject *parent = nullptr);
    ~SerialDeviceWatch() override;

    QString byIdFolder() const { return m_byIdFolder; }

Q_SIGNALS:
    void devicesChanged();

private:
    void arm();
    void disarm();

    QString m_byIdFolder;
    QList<int> m_watchIds;
    bool m_changePending = false;
};
