// The physical serial device of a session: opening it at activation, and,
// with ReopenDevice, waiting for a device that is absent or went away and
// opening it again with the session's settings when it comes back.
#include "SessionEngine.h"

#include "platform/SerialPortControl.h"

namespace {

constexpr int kSerialQueueSize = 8192;

// Handshaking by flow-control entry: None, Xon/Xoff, Hardware, Opto-RS (which
// is hardware handshaking too).
constexpr SerialPortControl::Handshaking kHandshaking[] = {
    SerialPortControl::Handshaking::None, SerialPortControl::Handshaking::XonXoff,
    SerialPortControl::Handshaking::RtsCts, SerialPortControl::Handshaking::RtsCts
};

} // namespace

SerialPortControl::Handshaking SessionEngine::sessionHandshaking() const
{
    return kHandshaking[qBound(0, m_settings.FlowControl, 3)];
}

std::optional<SessionEngine::Activity> SessionEngine::openPhysicalPort()
{
    m_serialPort->close();
    m_serialPort->setPortNumber(m_record.ComPortNumber);
    if (!m_serialPort->setSettings(serialSettingsText())) {
        failSerialOpen(m_serialPort->errorString());
        return std::nullopt;
    }
    m_serialPort->setHandshaking(sessionHandshaking());
    m_serialPort->setInBufferSize(kSerialQueueSize);
    m_serialPort->setOutBufferSize(kSerialQueueSize);
    if (!sizeBuffers())
        return std::nullopt;
    const SerialPortControl::OpenResult result = m_serialPort->open();
    if (result == SerialPortControl::OpenResult::DeviceAbsent && m_record.options.ReopenDevice != 0) {
        waitForDevice(m_serialPort->devicePath());
        return Activity::Waiting;
    }
    if (result != SerialPortControl::OpenResult::Opened) {
        // "Port not available" stays the words scripts look for; the
        // reason follows in parentheses.
        const QString reason = m_serialPort->errorString();
        m_serialPort->close();
        setStatus(ComLine, LineState::PortNotAvailable,
                  reason.isEmpty() ? QString() : QStringLiteral("(%1)").arg(reason));
        return std::nullopt;
    }
    setStatus(ComLine, LineState::Open);
    return Activity::Active;
}

void SessionEngine::waitForDevice(const QString &detail)
{
    setStatus(ComLine, LineState::WaitingForDevice, QStringLiteral("(%1)").arg(detail));
    m_serialPort->watchForDevice();
}

void SessionEngine::handleDeviceLost(const QString &description)
{
    // The reason goes to the status line (and so to the error log) first.
    setStatus(ComLine, LineState::Broken, description);
    if (m_activity != Activity::Active || m_record.options.ReopenDevice == 0)
        return; // stays as it is until the next activation opens the device
    waitForDevice(m_serialPort->devicePath());
    setActivity(Activity::Waiting);
}

void SessionEngine::retryDevice()
{
    if (m_activity != Activity::Waiting)
        return;
    switch (m_serialPort->open()) {
    case SerialPortControl::OpenResult::DeviceAbsent:
        waitForDevice(m_serialPort->devicePath());
        return;
    case SerialPortControl::OpenResult::Failed:
        // There, but not yet usable (udev may still be setting its mode,
        // another program may hold it): keep trying, saying why.
        waitForDevice(m_serialPort->errorString());
        return;
    case SerialPortControl::OpenResult::Opened:
        break;
    }
    setStatus(ComLine, LineState::Open);
    setActivity(Activity::Active);
    // What the network sent meanwhile goes out now.
    wakeTicks();
    drainSerialOutput();
}
