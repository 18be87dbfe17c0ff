#pragma once

#include "TelnetComPort.h"

#include <QObject>
#include <QTimer>

#include <map>

class SessionEngine;

// RFC 2217 on a session's network side. A server lets its clients set the
// serial device's line and modem lines and tells them of changes; a client
// sends its line settings, and those the local application gives the
// virtual port, to the server it connects to. Exists only while a session
// with Rfc2217=1 runs, so raw sessions pay nothing.
class ComPortLink : public QObject
{
    Q_OBJECT
public:
    explicit ComPortLink(SessionEngine &engine);
    ~ComPortLink() override;

    static constexpr int kModemPollMs = 250;

    // A connection on member `index` has begun or ended.
    void connectionStarted(int index);
    void connectionEnded(int index);
    // Bytes from member `index`: returns the data among them and carries
    // out the commands.
    QByteArray receive(int index, const QByteArray &bytes);
    // The bytes to send on member `index` for this data.
    QByteArray encode(int index, const QByteArray &data) const;
    // The session's own line settings changed (a command-channel request).
    void sessionSettingsChanged();

private:
    struct Connection
    {
        explicit Connection(TelnetComPort::Side side) : codec(side) {}
        TelnetComPort codec;
        quint8 lineStateMask = 0;
        quint8 modemStateMask = 0xFF;
    };

    bool isServer() const;
    void send(int index, const QByteArray &bytes);
    // To every client that speaks COM-PORT-OPTION.
    void sendToAll(const QByteArray &bytes);
    void comPortStarted(int index);
    void serve(int index, const TelnetComPort::Command &command);
    void serveControl(int index, quint8 value);
    // Changes the device's line, then answers every client with what the
    // device has in force (a request, value 0, only the one who asked).
    void changeLine(int index, quint8 code, bool request, const std::function<void(SerialLineSettings &)> &change);
    QByteArray lineAnswer(quint8 code) const;
    quint8 controlAnswer(quint8 value) const;
    void purge(quint8 what);
    void restoreSessionLine();

    SerialLineSettings sessionLine() const;
    SerialLineSettings lineForServer() const;
    void applicationChangedLine();
    void sendLineToServer(const SerialLineSettings &line, bool everything);

    quint8 modemState() const;
    void pollModemState();

    SessionEngine &m_engine;
    std::map<int, Connection> m_connections;
    // A client changed the device: the session's settings go back on it
    // when the last client has left.
    bool m_deviceChanged = false;
    bool m_breakOn = false;
    // Modem lines are read on a timer only while a client listens and the
    // device has them.
    QTimer m_modemPoll;
    quint8 m_lastModemState = 0;
    // Client: the settings the server has been sent.
    SerialLineSettings m_sentToServer;
};
