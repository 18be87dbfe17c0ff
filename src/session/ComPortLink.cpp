// RFC 2217 connections of a session, and the client side: the line
// settings a client session sends to its server.
#include "ComPortLink.h"

#include "SessionEngine.h"
#include "platform/SerialPortControl.h"
#include "platform/SocketMember.h"
#include "platform/VirtualPortControl.h"

// Runs RFC 2217 for each connection of a session: every member index gets its own TelnetComPort
// codec in m_connections when its connection starts and loses it when it ends. Incoming bytes pass
// through receive, which returns the plain data, sends the codec's negotiation answers and hands
// commands to serve only in the server role. A client sends its line to member 0 once the server
// enables COM-PORT-OPTION: in full then and when the session's settings change, otherwise only the
// fields the application on the virtual port changed. m_sentToServer holds what the server was
// last sent, so those changes can be found.
ComPortLink::ComPortLink(SessionEngine &engine)
    : m_engine(engine)
{
    m_modemPoll.setInterval(kModemPollMs);
    connect(&m_modemPoll, &QTimer::timeout, this, &ComPortLink::pollModemState);
    m_sentToServer = sessionLine();
    // Only a client session with a virtual port follows the application's line changes; a server,
    // or a client without one, never connects lineSettingsChanged.
    if (!isServer() && m_engine.settings().CreateVirtualPort == 1) {
        VirtualPortControl *port = m_engine.virtualPort();
        port->watchLineSettings(m_sentToServer);
        connect(port, &VirtualPortControl::lineSettingsChanged, this, &ComPortLink::applicationChangedLine);
    }
}

ComPortLink::~ComPortLink() = default;

bool ComPortLink::isServer() const
{
    return m_engine.record().runningRole == SessionRole::Server;
}

void ComPortLink::connectionStarted(int index)
{
    const auto side = isServer() ? TelnetComPort::Side::Server : TelnetComPort::Side::Client;
    // insert_or_assign replaces any codec still held for the index, so a new connection starts its
    // negotiation from a fresh state.
    m_connections.insert_or_assign(index, Connection(side));
    // Only the client sends the opening bytes; the server's codec answers what arrives.
    if (!isServer())
        send(index, TelnetComPort::opening());
}

void ComPortLink::connectionEnded(int index)
{
    m_connections.erase(index);
    // When the last client has left, the device gets the session's settings back;
    // restoreSessionLine only stops the poll if no client changed anything.
    if (isServer() && m_connections.empty())
        restoreSessionLine();
}

QByteArray ComPortLink::receive(int index, const QByteArray &bytes)
{
    auto found = m_connections.find(index);
    // Bytes from a member with no codec entry pass through unchanged.
    if (found == m_connections.end())
        return bytes;
    TelnetComPort &codec = found->second.codec;
    const QByteArray data = codec.decode(bytes);
    // send skips an empty block, so this costs nothing when the codec has no answer.
    send(index, codec.takeAnswers());
    if (codec.takeComPortStarted())
        comPortStarted(index);
    // A client session serves no commands: the server's answers and notices
    // have nowhere to go on a virtual port.
    if (isServer()) {
        for (const TelnetComPort::Command &command : codec.takeCommands())
            serve(index, command);
    } else {
        // The commands are still taken so they do not pile up in the codec.
        codec.takeCommands();
    }
    return data;
}

QByteArray ComPortLink::encode(int index, const QByteArray &data) const
{
    const auto found = m_connections.find(index);
    return found == m_connections.end() ? data : found->second.codec.encodeData(data);
}

void ComPortLink::send(int index, const QByteArray &bytes)
{
    SocketMember *member = m_engine.socket(index);
    // Empty blocks and members that are gone or not connected are skipped without a word.
    if (!bytes.isEmpty() && member && member->state() == SocketMember::StateConnected)
        m_engine.sendBlock(member, bytes);
}

void ComPortLink::sendToAll(const QByteArray &bytes)
{
    for (const auto &[index, connection] : m_connections) {
        // A client that never enabled COM-PORT-OPTION gets no RFC 2217 notices.
        if (connection.codec.comPortEnabled())
            send(index, bytes);
    }
}

void ComPortLink::comPortStarted(int index)
{
    if (isServer()) {
        // The state in force, so that a client knows its lines before the
        // first change.
        const quint8 state = modemState();
        send(index, TelnetComPort::command(TelnetComPort::NotifyModemState + TelnetComPort::kServerOffset,
                                           QByteArray(1, char(state & m_connections.at(index).modemStateMask))));
        // Taken from the same snapshot that was just sent, so the poll reports only later changes.
        m_lastModemState = state;
        if (m_engine.serialPort()->modemLines())
            m_modemPoll.start();
        return;
    }
    // The server has just agreed, so the client sends its whole line now.
    sendLineToServer(lineForServer(), true);
}

void ComPortLink::sessionSettingsChanged()
{
    if (isServer()) {
        // The session's new line is announced to every enabled client, one answer per setting.
        for (const quint8 code : { TelnetComPort::SetBaudRate, TelnetComPort::SetDataSize,
                                   TelnetComPort::SetParity, TelnetComPort::SetStopSize })
            sendToAll(lineAnswer(code));
        return;
    }
    sendLineToServer(lineForServer(), true);
}

SerialLineSettings ComPortLink::sessionLine() const
{
    // Settings text that does not parse gives a default SerialLineSettings.
    SerialLineSettings line = parseSerialSettings(m_engine.serialSettingsText()).value_or(SerialLineSettings {});
    switch (m_engine.sessionHandshaking()) {
    case SerialPortControl::Handshaking::XonXoff: line.flowControl = QSerialPort::SoftwareControl; break;
    case SerialPortControl::Handshaking::RtsCts: line.flowControl = QSerialPort::HardwareControl; break;
    // No handshaking leaves the flow control as parsed.
    case SerialPortControl::Handshaking::None: break;
    }
    return line;
}

SerialLineSettings ComPortLink::lineForServer() const
{
    // The application decides what a pty shows it: speed, stop bits and
    // flow control. A pty keeps 8 bits without parity whatever it is told,
    // so data bits and parity stay the session's.
    SerialLineSettings line = sessionLine();
    if (m_engine.settings().CreateVirtualPort == 1) {
        const SerialLineSettings application = m_engine.virtualPort()->applicationLineSettings();
        line.baudRate = application.baudRate;
        line.stopBits = application.stopBits;
        line.flowControl = application.flowControl;
    }
    return line;
}

void ComPortLink::applicationChangedLine()
{
    sendLineToServer(lineForServer(), false);
}

void ComPortLink::sendLineToServer(const SerialLineSettings &line, bool everything)
{
    const auto found = m_connections.find(0);
    if (found == m_connections.end() || !found->second.codec.comPortEnabled())
        return; // sent in full when the server agrees to COM-PORT-OPTION
    QByteArray commands;
    if (everything) {
        commands = TelnetComPort::settingsCommands(line, 0);
    } else {
        // For example, when the application changes only the speed from 9600 to 115200, just
        // SET-BAUDRATE goes out.
        if (line.baudRate != m_sentToServer.baudRate)
            commands += TelnetComPort::command(TelnetComPort::SetBaudRate, TelnetComPort::baudRateValue(line.baudRate));
        if (line.stopBits != m_sentToServer.stopBits)
            commands += TelnetComPort::command(TelnetComPort::SetStopSize,
                                               QByteArray(1, char(TelnetComPort::stopSizeCode(line.stopBits))));
        if (line.flowControl != m_sentToServer.flowControl)
            commands += TelnetComPort::command(TelnetComPort::SetControl,
                                               QByteArray(1, char(TelnetComPort::flowCode(line.flowControl))));
    }
    // Recorded even when nothing changed and commands stays empty; send then sends nothing.
    m_sentToServer = line;
    send(0, commands);
}
