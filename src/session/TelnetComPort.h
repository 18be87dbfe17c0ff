#pragma once

#include "platform/SerialSettingsText.h"

#include <QByteArray>
#include <QList>

#include <bitset>
#include <optional>

// The Telnet COM-PORT-OPTION (RFC 2217) of one connection, without sockets:
// bytes from the peer go in and come out as data, commands and the answers
// the negotiation needs; data and commands for the peer come out encoded.
class TelnetComPort
{
public:
    enum class Side { Server, Client };

    // COM-PORT-OPTION command codes as a client sends them; a server's
    // answers and notices carry the code plus kServerOffset.
    enum Code : quint8 {
        Signature = 0, SetBaudRate = 1, SetDataSize = 2, SetParity = 3, SetStopSize = 4,
        SetControl = 5, NotifyLineState = 6, NotifyModemState = 7, FlowControlSuspend = 8,
        FlowControlResume = 9, SetLineStateMask = 10, SetModemStateMask = 11, PurgeData = 12,
    };
    static constexpr quint8 kServerOffset = 100;

    // SET-CONTROL values.
    enum Control : quint8 {
        FlowRequest = 0, FlowNone = 1, FlowXonXoff = 2, FlowHardware = 3,
        BreakRequest = 4, BreakOn = 5, BreakOff = 6,
        DtrRequest = 7, DtrOn = 8, DtrOff = 9,
        RtsRequest = 10, RtsOn = 11, RtsOff = 12,
        InboundFlowRequest = 13, InboundFlowNone = 14, InboundFlowXonXoff = 15, InboundFlowHardware = 16,
    };
    // PURGE-DATA values: what the access server received from the device,
    // what it still has to send to it, or both.
    enum Purge : quint8 { PurgeReceived = 1, PurgeToSend = 2, PurgeBoth = 3 };

    struct Command
    {
        quint8 code = 0;
        QByteArray value;
    };

    // A server does not know yet whether its peer speaks Telnet: the first
    // byte tells (IAC), and a peer that starts with anything else gets raw
    // bytes for the whole connection. A client speaks Telnet from the start.
    explicit TelnetComPort(Side side);

    // What a client sends first: BINARY both ways and COM-PORT-OPTION.
    static QByteArray opening();

    // Takes bytes from the peer and returns the data among them, with
    // doubled IACs undone. Commands and negotiation answers wait in
    // takeCommands() and takeAnswers().
    QByteArray decode(QByteArrayView bytes);
    QList<Command> takeCommands();
    QByteArray takeAnswers();
    // True once, when both ends have agreed on COM-PORT-OPTION.
    bool takeComPortStarted();

    bool speaksTelnet() const { return m_mode == Mode::Telnet; }
    bool comPortEnabled() const { return m_comPortEnabled; }
    // The bytes to send for data: IACs doubled on a Telnet connection.
    QByteArray encodeData(const QByteArray &data) const;
    // A COM-PORT-OPTION subnegotiation with its value escaped.
    static QByteArray command(quint8 code, QByteArrayView value);

    // Values as they travel: a 4-byte big-endian speed, one byte for each
    // of the others (0 asks for the value in force).
    static QByteArray baudRateValue(qint32 baudRate);
    static std::optional<qint32> baudRateFrom(const QByteArray &value);
    static quint8 parityCode(QSerialPort::Parity parity);
    static std::optional<QSerialPort::Parity> parityFrom(quint8 code);
    static quint8 stopSizeCode(QSerialPort::StopBits stopBits);
    static std::optional<QSerialPort::StopBits> stopBitsFrom(quint8 code);
    static quint8 flowCode(QSerialPort::FlowControl flow);
    // The commands that set every line setting and the flow control.
    static QByteArray settingsCommands(const SerialLineSettings &line, quint8 offset);

private:
    enum class Mode { Undecided, Raw, Telnet };
    enum class Parse { Data, Iac, Verb, Sub, SubIac };

    void negotiate(quint8 verb, quint8 option);
    void finishSubnegotiation();
    void answer(quint8 verb, quint8 option);

    Mode m_mode;
    Parse m_parse = Parse::Data;
    quint8 m_verb = 0;
    QByteArray m_sub;
    std::bitset<256> m_weDo;   // options we have agreed to or asked for on our side
    std::bitset<256> m_theyDo; // options the peer has agreed to on its side
    bool m_comPortEnabled = false;
    bool m_comPortStarted = false;
    QList<Command> m_commands;
    QByteArray m_answers;
};
