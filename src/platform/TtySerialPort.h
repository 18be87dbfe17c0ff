#pragma once

#include "DeviceNodeWatcher.h"
#include "SerialPortControl.h"
#include "SerialSettingsText.h"
#include "UnsentBytes.h"

#include <QSerialPort>

class PortMap;

// SerialPortControl over QSerialPort. COMn is looked up in the port map
// (the [Ports] section), so any tty, including a pty slave, can stand in.
class TtySerialPort : public SerialPortControl
{
    Q_OBJECT
public:
    explicit TtySerialPort(const PortMap &ports, QObject *parent = nullptr);
    ~TtySerialPort() override;

    void setPortNumber(int number) override;
    QString devicePath() const override;
    bool setSettings(const QString &settings) override;
    void setHandshaking(Handshaking handshaking) override;
    SerialLineSettings lineSettings() const override;
    void setInBufferSize(int bytes) override;
    void setOutBufferSize(int bytes) override;

    OpenResult open() override;
    void close() override;
    bool isOpen() const override { return m_port.isOpen(); }
    QString errorString() const override { return m_errorString; }
    void watchForDevice() override;

    qint64 inBufferCount() const override;
    void discardInput() override;
    QByteArray input(qint64 maxBytes = -1) override;
    int outBufferSize() const override { return m_outBufferSize; }
    int outBufferCount() const override;
    void output(const QByteArray &bytes) override;
    void discardOutput() override;
    bool setModemLine(ModemLine line, bool on) override;
    bool setBreak(bool on) override;
    std::optional<QSerialPort::PinoutSignals> modemLines() const override;

    // The line settings in force, as setSettings() takes them.
    QString settings() const;

private:
    OpenResult openDevice();
    bool applyLineSettings();
    void handleError(QSerialPort::SerialPortError error);
    void handleBytesWritten(qint64 bytes);
    void loseDevice(const QString &reason);

    const PortMap &m_ports;
    QSerialPort m_port;
    DeviceNodeWatcher m_nodeWatcher;
    int m_portNumber = 1;
    SerialLineSettings m_lineSettings;
    Handshaking m_handshaking = Handshaking::None;
    int m_outBufferSize = 8192;
    // A copy of what QSerialPort still holds for the device: when the
    // device goes, these bytes have reached nobody and go to the next one.
    UnsentBytes m_unsent;
    // QSerialPort has bytes queued or written but not yet reported.
    bool m_portSending = false;
    QString m_errorString;
};
