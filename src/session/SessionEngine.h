#pragma once

#include "SessionBuffer.h"
#include "SessionPlatform.h"
#include "SessionRecord.h"
#include "SessionStatus.h"
#include "TraceFile.h"
#include "config/SessionSettings.h"
#include "platform/SerialPortControl.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AddressWatch;
class ComPortLink;
struct SessionConfig;
class SocketMember;
class VirtualPortControl;

// One bridge between a serial connector and a network endpoint: its
// settings, run-time record, platform controls and the texts its window
// shows. It holds no widget, so it runs the same with or without a display.
class SessionEngine : public QObject
{
    Q_OBJECT
public:
    using StatusLine = SessionStatus::Line;
    using LineState = SessionStatus::State;
    static constexpr StatusLine ComLine = SessionStatus::ComLine;
    static constexpr StatusLine NetworkLine = SessionStatus::NetworkLine;

    explicit SessionEngine(SessionPlatform platform, QObject *parent = nullptr);
    ~SessionEngine() override;

    SessionSettings &settings() { return m_settings; }
    const SessionSettings &settings() const { return m_settings; }
    SessionRecord &record() { return m_record; }
    const SessionRecord &record() const { return m_record; }

    SerialPortControl *serialPort() const { return m_serialPort; }
    VirtualPortControl *virtualPort() const { return m_virtualPort; }
    // Member i of the socket array; nullptr beyond the members created.
    SocketMember *socket(int index) const;
    int socketCount() const { return int(m_sockets.size()); }
    // Creates members up to `index` (a closed member with default
    // properties), keeps existing ones, returns member `index`.
    SocketMember *createSocketMember(int index);

    QString statusLine(StatusLine line) const { return m_statusLines[line]; }
    LineState lineState(StatusLine line) const { return m_lineStates[line]; }
    // Changes a status line; statusLineChanged is raised only when the text
    // really changes, so every visible change is reported exactly once.
    void setStatus(StatusLine line, LineState state, const QString &detail = {});

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // "Session<n>", the session's place in the program: trace records and
    // their file name carry it.
    QString sessionName() const { return m_sessionName; }
    void setSessionName(const QString &name) { m_sessionName = name; }
    // The live monitor: records are signalled only while one watches, so an
    // unwatched session does nothing per block for it.
    void setMonitored(bool on) { m_monitors += on ? 1 : -1; }
    bool isMonitored() const { return m_monitors > 0; }
    // The Trace option: on, an active session writes trace-<name>.txt (or
    // .pcap) in the program folder; it takes effect at once.
    void setTraced(bool on);
    bool isTracing() const { return m_trace != nullptr; }
    // An event for the trace and the monitor (line settings changed, ...).
    void traceEvent(const QString &text);
    // The name under which the command channel reaches this session.
    QString commandTopic() const { return m_commandTopic; }
    void setCommandTopic(const QString &topic);

    // Waiting: active, with the physical device absent; the session opens
    // it again by itself when it comes back.
    enum class Activity { Inactive, Active, Waiting };
    using Role = SessionRole;
    // The role the settings ask for; the running role is fixed at activation.
    Role configuredRole() const { return m_settings.TCPOption == 0 ? Role::Client : Role::Server; }
    Activity activity() const { return m_activity; }
    bool isActive() const { return m_activity != Activity::Inactive; }
    // The Activate button's caption, which follows the activity: "Activate"
    // while inactive, "De-Activate" while active or waiting.
    QString activateCaption() const;
    bool settingsLocked() const { return m_settingsLocked; }
    void setSettingsLocked(bool locked);

    // The session's settings as one value. Applying takes each value the
    // way the window's controls would (a list index beyond its list is left
    // alone) and raises configurationChanged.
    void applyConfiguration(const SessionConfig &config);
    // The settings to save, with AutoActivate set while the session runs.
    SessionConfig currentConfiguration() const;

    // Bytes moved since the last activation: delivered to the network
    // (counted once per client that got them) and to the serial side, and
    // thrown away on purpose (routing "ignore", nobody to send to with
    // buffering off, datagrams with no room).
    struct Traffic
    {
        quint64 serialToNetwork = 0;
        quint64 networkToSerial = 0;
        quint64 discarded = 0;
    };
    const Traffic &traffic() const { return m_traffic; }
    QDateTime activeSince() const { return m_activeSince; }
    // When member `index` got its present connection.
    QDateTime connectedSince(int index) const { return m_connectedSince.value(index); }

    // Indexes of the connected members, in order: the one walk over them.
    QList<int> connectedMembers() const;
    // Remote addresses of the connected members, in index order.
    QStringList connectedClientAddresses() const;

    // Activate / De-Activate: a toggle decided by the button's caption.
    void Command1_Click();
    // Runs a command from another program; true when it was accepted.
    bool executeCommand(const QString &command);
    // "baud,parity,data,stop" from the selected list entries, e.g. 9600,N,8,1.
    QString serialSettingsText() const;

    // The two data buffers (hold buffer: serial to network; serial output
    // buffer: network to serial). Adds take what fits and return how much.
    qint32 Add2MyBuffer(QByteArrayView data) { return m_myBuffer.add(data); }
    QByteArray ReadFromMyBuffer(qint32 &numBytes) { return m_myBuffer.read(numBytes); }
    qint32 Add2SerialOutBuffer(QByteArrayView data) { return m_serialOutBuffer.add(data); }
    QByteArray ReadFromSerialOutBuffer(qint32 &numBytes) { return m_serialOutBuffer.read(numBytes); }
    const SessionBuffer &myBuffer() const { return m_myBuffer; }
    const SessionBuffer &serialOutBuffer() const { return m_serialOutBuffer; }

    // Sends one block to the connected members by the routing options.
    void SendToClients(const QByteArray &block);
    // Sends one block on one member; a failed send shows on the TCP/IP line.
    void sendBlock(SocketMember *member, const QByteArray &block);
    // Writes one line to the error log and starts the error program.
    void LogErrors(const QString &message);

    // Activity lamps: 0 serial side, 1 network side; true while lit red.
    bool lampLit(int lamp) const { return m_lampLit[lamp]; }
    bool isReconnecting() const { return m_timer1.isActive(); }

    // Timer handlers, public so tests can drive them tick by tick.
    void Timer2_Tick();
    // Timer2 rests while the session has nothing to do (no traffic, empty
    // buffers, lamps out, no watchdog): an idle session costs no wake-ups.
    bool isTicking() const { return m_timer2.isActive(); }
    void wakeTicks();
    void ConnectAttempt();

    // Watchdog period in Timer2 ticks for a ping-frequency list index.
    static int pingPeriodTicks(int pingFrequency);
    // Watchdog echo requests sent and not yet answered or timed out.
    int pingsInFlight() const { return m_pingsInFlight; }

    static constexpr int kTimer1IntervalMs = 5000;
    static constexpr int kTimer2IntervalMs = 50;

Q_SIGNALS:
    void configurationChanged();
    void traceRecorded(const TraceRecord &record);
    void statusLineChanged(int line, const QString &text);
    void captionChanged(const QString &caption);
    void commandTopicChanged(const QString &topic);
    void activateCaptionChanged(const QString &caption);
    void settingsLockChanged(bool locked);
    void lampChanged(int lamp, bool lit);
    // A command changed the serial list settings; the window shows them anew.
    void serialSettingsChanged();

private:
    // Takes the machine's address as the local one; without any, the
    // session can only be a client.
    void takeLocalAddress();

    // Activation and deactivation.
    void setActivity(Activity activity);
    void activate();
    void deactivate();
    // The activity the physical device allows (Waiting while it is absent),
    // or nothing when it failed to open.
    std::optional<Activity> openPhysicalPort();
    void waitForDevice(const QString &detail);
    void handleDeviceLost(const QString &description);
    void retryDevice();
    bool applyComSettings(QString fields);
    SerialPortControl::Handshaking sessionHandshaking() const;
    void failSerialOpen(const QString &description);
    void failSocketStart(const QString &description);
    void closeSerialSide();
    bool sizeBuffers();

    // Serial to network.
    void SerialReceive();
    void VirtualReceive();
    void VirtualOpenClose(bool opened);
    QList<int> serialReceivers() const;
    int firstClientToServe() const;
    qint32 serialReadRoom();
    bool serialInputIgnored() const;
    void moveSerialInput(const std::function<qint64()> &pending,
                         const std::function<QByteArray(qint32)> &read, bool mayHold);
    void sendHeldData(bool packetMode, bool mayHold);
    void flushOnTimeout();
    void resumeSerialReading();
    void setLamp(int lamp, bool lit);
    bool tickHasWork() const;
    void wakeTicksIfWorkRemains();
    bool lampsShown() const;

    // Network to serial.
    void DataArrival(int index);
    void drainSerialOutput();
    // One block from the serial output buffer to the device; the bytes moved.
    qint64 moveSerialOutput();
    void resumeNetworkReading();
    int firstConnectedIndex() const;

    // Connections.
    void handleConnect(int index);
    void ConnectionRequest(int index, qintptr requestId);
    bool makeRoomForNewClient();
    void handleClose(int index);
    void handlePeerClose(int index);
    void finishCloseIfDrained(int index);
    void handleSocketError(int index, int number, const QString &description);
    void dropClientNotReading(int index);
    void wireSocket(SocketMember *member);
    bool anyConnected() const;
    // A server's listening side, which waits while its local address is
    // not on the machine. False, with the member's errorString(), when the
    // socket could not be bound or listen.
    bool listenOnLocalAddress();
    void followAddressChanges();
    void stopWatchingAddresses();
    bool isServer() const { return m_record.runningRole == Role::Server; }
    ClientRouting serialRouting() const { return routingOption<ClientRouting>(m_record.options.ServerSerialOptions); }
    ClientRouting networkRouting() const { return routingOption<ClientRouting>(m_record.options.ServerTCPOptions); }
    ClientDirection clientDirection() const { return routingOption<ClientDirection>(m_record.options.ClientOptions); }
    int portNumberValue() const;
    void showClientCount();

    void wirePlatform();

    // Trace: the checks at the call sites keep untraced sessions free of it.
    bool isTraced() const { return m_trace || m_monitors > 0; }
    void startTrace();
    void stopTrace();
    QString peerText(int index) const;
    void traceBlock(TraceFile::Direction direction, const QString &peer, QByteArrayView bytes);

    // Watchdog.
    void pingWatchdogStep();
    void noteNewConnection(int index);

    // RFC 2217 on the network side, while a session with Rfc2217=1 runs.
    friend class ComPortLink;
    std::unique_ptr<ComPortLink> m_comPort;
    QByteArray takeNetworkData(int index, qint64 maxBytes = -1);

    SessionPlatform m_platform;
    SessionSettings m_settings;
    SessionRecord m_record;
    SerialPortControl *m_serialPort = nullptr;
    VirtualPortControl *m_virtualPort = nullptr;
    std::vector<SocketMember *> m_sockets;
    std::unique_ptr<TraceFile> m_trace; // while the Trace option is on and the session active
    AddressWatch *m_addressWatch = nullptr; // while a server listens on one address
    QString m_statusLines[2];
    LineState m_lineStates[2] = { LineState::Idle, LineState::Idle };
    QString m_caption;
    QString m_commandTopic;
    QString m_sessionName = QStringLiteral("Session1");
    int m_monitors = 0;
    Activity m_activity = Activity::Inactive;
    bool m_settingsLocked = false;

    SessionBuffer m_myBuffer;
    SessionBuffer m_serialOutBuffer;
    QTimer m_timer1;
    QTimer m_timer2;
    bool m_lampLit[2] = { false, false };
    int m_ledTicks = 0;
    bool m_closingNow = false;
    bool m_inSerialReceive = false;
    // Serial input waits for room: a client's queue or the hold buffer is full.
    bool m_serialInputHeld = false;
    bool m_resumeQueued = false;
    bool m_draining = false;
    int m_pingsInFlight = 0;
    // Counts the connections each member has carried, so a late answer can
    // tell whether its connection is still the same one.
    QHash<int, quint64> m_connectionSerial;
    // Members closed by their peer whose last bytes are still being read.
    QSet<int> m_closeAfterDrain;
    Traffic m_traffic;
    QDateTime m_activeSince;
    QHash<int, QDateTime> m_connectedSince;
};
