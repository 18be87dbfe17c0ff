#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <optional>

struct SerialLineSettings;

// The serial side of a session when it is a real (or pty) serial device:
// the operations the session uses, no more.
class SerialPortControl : public QObject
{
    Q_OBJECT
public:
    enum class Handshaking { None, XonXoff, RtsCts };
    enum class OpenResult {
        Opened,
        // No device node at the path (or a link that leads nowhere): an
        // adapter that is not plugged in.
        DeviceAbsent,
        // The node is there but cannot be opened or configured.
        Failed,
    };

    using QObject::QObject;
    ~SerialPortControl() override = default;

    // COMn, 1..256 (other numbers are accepted and fail at open()).
    virtual void setPortNumber(int number) = 0;
    // The device COMn leads to, as configured (a link stays a link).
    virtual QString devicePath() const = 0;
    // "baud,parity,data,stop", e.g. "19200,E,7,2"; parity N E O M S, stop
    // bits 1, 1.5 or 2. Takes effect at once on an open port and is kept
    // for the next open. Returns false (and keeps the old settings) when
    // the text or the device refuses it.
    virtual bool setSettings(const QString &settings) = 0;
    virtual void setHandshaking(Handshaking handshaking) = 0;
    // The line settings and flow control the open device really has (a pty
    // keeps 8 bits without parity whatever it is asked); the ones given
    // while it is closed.
    virtual SerialLineSettings lineSettings() const = 0;
    virtual void setInBufferSize(int bytes) = 0;
    virtual void setOutBufferSize(int bytes) = 0;

    // Opens the device anew (a link is followed anew) with the settings
    // given; errorString() says why when it does not open.
    virtual OpenResult open() = 0;
    // Closes the port, ends watchForDevice() and forgets unsent bytes.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual QString errorString() const = 0;
    // Until the port is opened or closed, raises deviceMayBeBack() whenever
    // the device node may have appeared.
    virtual void watchForDevice() = 0;

    virtual qint64 inBufferCount() const = 0;
    virtual void discardInput() = 0;
    // Takes up to maxBytes received bytes (all of them when maxBytes < 0).
    virtual QByteArray input(qint64 maxBytes = -1) = 0;
    // The transmit queue: its capacity and how much of it is still unsent.
    virtual int outBufferSize() const = 0;
    virtual int outBufferCount() const = 0;
    // Queues the bytes for transmission; a device that fails to take them
    // raises deviceLost().
    virtual void output(const QByteArray &bytes) = 0;
    // Drops what is queued for the device and not yet sent.
    virtual void discardOutput() = 0;

    // Modem lines and BREAK of the open device. A device without them (a
    // pty, some USB bridges) refuses: false, and nothing else happens.
    enum class ModemLine { Dtr, Rts };
    virtual bool setModemLine(ModemLine line, bool on) = 0;
    virtual bool setBreak(bool on) = 0;
    // The lines as the device reports them; nothing when it has none.
    virtual std::optional<QSerialPort::PinoutSignals> modemLines() const = 0;

Q_SIGNALS:
    // Raised when data has arrived.
    void commEventRaised();
    // Queued bytes went out to the device: the transmit queue has room.
    void outputWritten();
    // The device failed while open (unplugged adapter, closed pty, a read
    // or write error): the port has been closed and the description says
    // why. Bytes still queued for it go out first after the next open().
    void deviceLost(const QString &description);
    void deviceMayBeBack();
};
