// The server side of RFC 2217: clients set the serial device's line, modem
// lines and BREAK, purge its buffers and hear of changes. The device is
// shared, so a change by one client is announced to all of them.
#include "ComPortLink.h"

#include "SessionEngine.h"
#include "platform/SerialPortControl.h"

namespace {

using Telnet = TelnetComPort;

// Carries out the RFC 2217 commands a server session receives. serve dispatches each command by
// code: line settings go through changeLine, which applies them to the shared device and announces
// the result to every enabled client, or answers only the asker when the value is a request;
// SET-CONTROL goes through serveControl and controlAnswer; masks are kept per connection and
// echoed. Changes set m_deviceChanged, and restoreSessionLine puts the session's settings,
// handshaking, BREAK off and raised DTR and RTS back once the last client leaves. pollModemState
// runs on m_modemPoll and reports modem-line changes with delta bits, filtered by each client's
// mask.
QByteArray oneByte(quint8 value)
{
    return QByteArray(1, char(value));
}

quint8 firstByte(const QByteArray &value)
{
    return value.isEmpty() ? 0 : quint8(value.front());
}

} // namespace

void ComPortLink::serve(int index, const TelnetComPort::Command &command)
{
    // An empty value reads as 0; for SET-DATASIZE that falls below 5 and is answered as a request.
    const quint8 value = firstByte(command.value);
    Connection &connection = m_connections.at(index);
    switch (command.code) {
    case Telnet::Signature:
        // Only a request, with no value, gets the server's signature; a client announcing its own
        // gets no answer.
        if (command.value.isEmpty())
            send(index, Telnet::command(Telnet::Signature + Telnet::kServerOffset, "Velloca " VELLOCA_VERSION));
        return;
    case Telnet::SetBaudRate: {
        // A value that does not parse becomes 0 and so only asks for the speed in force.
        const qint32 rate = Telnet::baudRateFrom(command.value).value_or(0);
        changeLine(index, command.code, rate <= 0, [rate](SerialLineSettings &line) { line.baudRate = rate; });
        return;
    }
    case Telnet::SetDataSize:
        // A size outside 5 to 8 changes nothing and is answered as a request: 7 sets seven bits, 0
        // or 9 only asks.
        changeLine(index, command.code, value < 5 || value > 8,
                   [value](SerialLineSettings &line) { line.dataBits = QSerialPort::DataBits(value); });
        return;
    case Telnet::SetParity: {
        const auto parity = Telnet::parityFrom(value);
        // The lambda dereferences parity only when changeLine calls it, and changeLine calls it
        // only when parity is set.
        changeLine(index, command.code, !parity, [parity](SerialLineSettings &line) { line.parity = *parity; });
        return;
    }
    case Telnet::SetStopSize: {
        const auto stopBits = Telnet::stopBitsFrom(value);
        changeLine(index, command.code, !stopBits, [stopBits](SerialLineSettings &line) { line.stopBits = *stopBits; });
        return;
    }
    case Telnet::SetControl:
        serveControl(index, value);
        return;
    case Telnet::NotifyModemState:
        // A client asking for the modem state.
        send(index, Telnet::command(command.code + Telnet::kServerOffset,
                                    oneByte(modemState() & connection.modemStateMask)));
        return;
    case Telnet::NotifyLineState:
        // The line state is always reported as 0.
        send(index, Telnet::command(command.code + Telnet::kServerOffset, oneByte(0)));
        return;
    case Telnet::SetLineStateMask:
        connection.lineStateMask = value;
        send(index, Telnet::command(command.code + Telnet::kServerOffset, oneByte(value)));
        return;
    case Telnet::SetModemStateMask:
        // Applied to every later modem-state notice; the default 0xFF shows all bits.
        connection.modemStateMask = value;
        send(index, Telnet::command(command.code + Telnet::kServerOffset, oneByte(value)));
        return;
    case Telnet::PurgeData:
        purge(value);
        send(index, Telnet::command(command.code + Telnet::kServerOffset, oneByte(value)));
        return;
    default:
        // FLOWCONTROL-SUSPEND/RESUME and unknown codes: TCP flow control
        // already holds a client that does not read.
        return;
    }
}

void ComPortLink::changeLine(int index, quint8 code, bool request,
                             const std::function<void(SerialLineSettings &)> &change)
{
    if (request) {
        send(index, lineAnswer(code));
        return;
    }
    SerialPortControl *port = m_engine.serialPort();
    // Starts from the device's current line, so only the one field changes.
    SerialLineSettings line = port->lineSettings();
    change(line);
    // A value the device refuses leaves it as it was; the answer says so.
    if (port->setSettings(formatSerialSettings(line))) {
        m_deviceChanged = true;
        m_engine.traceEvent(QStringLiteral("line settings %1 from a client").arg(formatSerialSettings(line)));
    }
    // Announced to all even when the device refused, so every client sees the value in force.
    sendToAll(lineAnswer(code));
}

QByteArray ComPortLink::lineAnswer(quint8 code) const
{
    const SerialLineSettings line = m_engine.serialPort()->lineSettings();
    QByteArray value;
    switch (code) {
    case Telnet::SetBaudRate: value = Telnet::baudRateValue(line.baudRate); break;
    case Telnet::SetDataSize: value = oneByte(quint8(line.dataBits)); break;
    case Telnet::SetParity: value = oneByte(Telnet::parityCode(line.parity)); break;
    // SET-STOPSIZE, the only other code changeLine is given.
    default: value = oneByte(Telnet::stopSizeCode(line.stopBits)); break;
    }
    return Telnet::command(code + Telnet::kServerOffset, value);
}

void ComPortLink::serveControl(int index, quint8 value)
{
    SerialPortControl *port = m_engine.serialPort();
    using Line = SerialPortControl::ModemLine;
    // Only values that match no case clear this.
    bool changed = true;
    switch (value) {
    case Telnet::FlowNone: port->setHandshaking(SerialPortControl::Handshaking::None); break;
    case Telnet::FlowXonXoff: port->setHandshaking(SerialPortControl::Handshaking::XonXoff); break;
    case Telnet::FlowHardware: port->setHandshaking(SerialPortControl::Handshaking::RtsCts); break;
    case Telnet::BreakOn:
    case Telnet::BreakOff:
        // True only when BREAK on was asked and setBreak succeeded; BREAK off or a failed call
        // leaves it false.
        m_breakOn = port->setBreak(value == Telnet::BreakOn) && value == Telnet::BreakOn;
        break;
    // A device without modem lines refuses; the answer then shows them off.
    case Telnet::DtrOn: port->setModemLine(Line::Dtr, true); break;
    case Telnet::DtrOff: port->setModemLine(Line::Dtr, false); break;
    case Telnet::RtsOn: port->setModemLine(Line::Rts, true); break;
    case Telnet::RtsOff: port->setModemLine(Line::Rts, false); break;
    default: changed = false; break;
    }
    if (value > Telnet::InboundFlowHardware)
        return; // DCD, DTR or DSR flow control: not offered by a Linux tty
    // Only ever set here, never cleared; restoreSessionLine clears it.
    m_deviceChanged = m_deviceChanged || changed;
    const QByteArray answer = Telnet::command(Telnet::SetControl + Telnet::kServerOffset, oneByte(controlAnswer(value)));
    // A change goes to every client; a query or an inbound flow value goes only to the asker.
    if (changed)
        sendToAll(answer);
    else
        send(index, answer);
}

// The state in force for the group of SET-CONTROL values that `value` is in.
quint8 ComPortLink::controlAnswer(quint8 value) const
{
    const SerialPortControl *port = m_engine.serialPort();
    const auto lines = port->modemLines().value_or(QSerialPort::NoSignal);
    const quint8 flow = Telnet::flowCode(port->lineSettings().flowControl);
    // The SET-CONTROL codes are taken as ordered in groups: flow, BREAK, DTR, RTS, then inbound
    // flow; each test picks the group by its upper bound.
    if (value <= Telnet::FlowHardware)
        return flow;
    if (value <= Telnet::BreakOff)
        return m_breakOn ? Telnet::BreakOn : Telnet::BreakOff;
    if (value <= Telnet::DtrOff)
        return lines.testFlag(QSerialPort::DataTerminalReadySignal) ? Telnet::DtrOn : Telnet::DtrOff;
    if (value <= Telnet::RtsOff)
        return lines.testFlag(QSerialPort::RequestToSendSignal) ? Telnet::RtsOn : Telnet::RtsOff;
    // A tty's flow control works both ways: inbound is outbound.
    return quint8(flow - Telnet::FlowNone + Telnet::InboundFlowNone);
}

void ComPortLink::purge(quint8 what)
{
    // PURGE-DATA for both buffers clears the received side and the side to send.
    if (what == Telnet::PurgeReceived || what == Telnet::PurgeBoth) {
        m_engine.serialPort()->discardInput();
        m_engine.m_myBuffer.clear();
    }
    if (what == Telnet::PurgeToSend || what == Telnet::PurgeBoth) {
        m_engine.serialPort()->discardOutput();
        m_engine.m_serialOutBuffer.clear();
    }
}

void ComPortLink::restoreSessionLine()
{
    // The poll stops whether or not the device was changed.
    m_modemPoll.stop();
    if (!m_deviceChanged)
        return;
    m_deviceChanged = false;
    SerialPortControl *port = m_engine.serialPort();
    port->setSettings(m_engine.serialSettingsText());
    port->setHandshaking(m_engine.sessionHandshaking());
    // BREAK is cleared only when a client left it on.
    if (m_breakOn)
        port->setBreak(false);
    m_breakOn = false;
    // A tty is opened with both lines raised.
    port->setModemLine(SerialPortControl::ModemLine::Dtr, true);
    port->setModemLine(SerialPortControl::ModemLine::Rts, true);
}

quint8 ComPortLink::modemState() const
{
    const auto lines = m_engine.serialPort()->modemLines().value_or(QSerialPort::NoSignal);
    quint8 state = 0;
    // The modem-state bits: CD 0x80, RI 0x40, DSR 0x20, CTS 0x10.
    if (lines.testFlag(QSerialPort::DataCarrierDetectSignal))
        state |= 0x80;
    if (lines.testFlag(QSerialPort::RingIndicatorSignal))
        state |= 0x40;
    if (lines.testFlag(QSerialPort::DataSetReadySignal))
        state |= 0x20;
    if (lines.testFlag(QSerialPort::ClearToSendSignal))
        state |= 0x10;
    return state;
}

void ComPortLink::pollModemState()
{
    // A device that stops reporting modem lines stops the poll until the next client starts it
    // again.
    if (!m_engine.serialPort()->modemLines()) {
        m_modemPoll.stop();
        return;
    }
    const quint8 state = modemState();
    // XOR marks the lines that changed since the last report.
    const quint8 changed = state ^ m_lastModemState;
    if (changed == 0)
        return;
    // The delta bits: CTS, DSR, the trailing edge of RI, and CD.
    quint8 deltas = 0;
    if (changed & 0x10)
        deltas |= 0x01;
    if (changed & 0x20)
        deltas |= 0x02;
    // RI counts only on its trailing edge, when its bit changed and is now clear.
    if ((changed & 0x40) && !(state & 0x40))
        deltas |= 0x04;
    if (changed & 0x80)
        deltas |= 0x08;
    m_lastModemState = state;
    for (const auto &[index, connection] : m_connections) {
        // For example, CTS rising from 0x00 gives changed 0x10, deltas 0x01 and shown 0x11 under
        // the default mask.
        const quint8 shown = quint8(state | deltas) & connection.modemStateMask;
        // A client hears of a change only when one of its masked bits is a delta; with mask 0xF0
        // it is never notified.
        if (connection.codec.comPortEnabled() && (deltas & connection.modemStateMask))
            send(index, Telnet::command(Telnet::NotifyModemState + Telnet::kServerOffset, oneByte(shown)));
    }
}
