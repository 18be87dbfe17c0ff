/*
 * Tests SessionWindow against a live SessionEngine on real platform controls. The window must
 * mirror the engine's settings, write every user change back, follow the engine's status and lock
 * signals, and pass its dialogs' results to the engine. Each test reaches controls by object name
 * through child, and a recorder catches message and input boxes. Some tests use real sockets, with
 * loopback TCP clients for the connected-clients list and a UDP peer feeding the trace monitor,
 * and wait with waitUntil for the engine's asynchronous work.
 */
#include "config/ConfigurationFile.h"
#include "config/GlobalOptions.h"
#include "config/SessionOptions.h"
#include "session/SessionEngine.h"
#include "shell/SessionWindow.h"
#include "shell/TraceMonitor.h"
#include "platform/SocketMember.h"
#include "support/UserDialogsRecorder.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A session window on real platform controls, with message and input boxes
// captured instead of shown.
struct SessionWindowTest : ::testing::Test
{
    // Shown at once, so isVisible on a control reflects the chosen role instead of always reading
    // false.
    SessionWindowTest() { window.show(); }

    // Looks a child up by object name and records a test failure naming it when none is found.
    template <typename T> T *child(const char *name)
    {
        T *widget = window.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString label(const char *name) { return child<QLabel>(name)->text(); }

    // Declaration order matters: the engine needs the folder's path and the window needs the
    // engine. They are built in this order and destroyed in reverse, so the window goes before the
    // engine.
    UserDialogsRecorder boxes;
    QTemporaryDir portFolder;
    SessionEngine engine { SessionPlatform::real(portFolder.path()) };
    SessionWindow window { &engine };
};

TEST_F(SessionWindowTest, NewWindowShowsTheEnginesSettingsAndEveryConnector)
{
    const SessionSettings &s = engine.settings();
    // Each list's current index must equal the setting stored as that index.
    const std::pair<const char *, int> lists[] = { { "Combo2", s.Connector },    { "Combo1_0", s.BaudRate },
                                                   { "Combo1_1", s.Parity },      { "Combo1_2", s.Databits },
                                                   { "Combo1_3", s.Stopbits },    { "Combo1_4", s.FlowControl },
                                                   { "Combo1_5", s.BufferSize } };
    for (const auto &[name, index] : lists)
        EXPECT_EQ(child<QComboBox>(name)->currentIndex(), index) << name;
    EXPECT_EQ(child<QLineEdit>("PortNumber")->text(), s.PortNumber);
    EXPECT_EQ(child<QLineEdit>("txtTimeoutValue")->text(), s.TimeoutValue);
    // Client role is the default, so the client radio button is checked.
    EXPECT_TRUE(child<QRadioButton>("TCPOption_0")->isChecked());
    for (const char *box : { "BufferSerData", "chkVPort", "WaitForCr", "chkUDP" })
        EXPECT_FALSE(child<QAbstractButton>(box)->isChecked()) << box;
    EXPECT_FALSE(child<QWidget>("btnLogin")->isVisible());
    EXPECT_EQ(PingTimeoutMs, 1000);
    // This machine has at least the loopback address, so it can serve.
    EXPECT_FALSE(engine.record().LocalIPAddress.isEmpty());
    EXPECT_TRUE(child<QWidget>("TCPOption_1")->isEnabled());
    EXPECT_EQ(child<QComboBox>("LocalIP")->currentText(), engine.record().LocalIPAddress);
}

TEST_F(SessionWindowTest, RoleSwitchSwapsTheAddressFieldsAndTheLocalListOffersTheWildcardsByName)
{
    // Server first, then back to client: both directions of the switch are checked, and the test
    // ends in the default role.
    for (const int role : { 1, 0 }) {
        child<QRadioButton>(role ? "TCPOption_1" : "TCPOption_0")->click();
        EXPECT_EQ(label("Label2"), role ? QStringLiteral("Local IP Address") : QStringLiteral("Remote Host IP Address"));
        EXPECT_EQ(label("Label3"), role ? QStringLiteral("Local Port") : QStringLiteral("Remote Port"));
        EXPECT_EQ(child<QWidget>("IPAddress")->isVisible(), role == 0);
        EXPECT_EQ(child<QWidget>("LocalIP")->isVisible(), role == 1);
        EXPECT_EQ(engine.settings().TCPOption, role);
    }

    auto *box = child<QComboBox>("LocalIP");
    ASSERT_GE(box->count(), 4);
    // The first entry names a wildcard in words; choosing it stores "::" in the settings.
    EXPECT_EQ(box->itemText(0), QStringLiteral("All interfaces (IPv4 and IPv6)"));
    // The loopback address ::1 is expected last.
    EXPECT_EQ(box->itemText(box->count() - 1), QStringLiteral("::1"));
    box->setCurrentIndex(0);
    EXPECT_EQ(engine.settings().LocalIP, QStringLiteral("::"));
    // Text typed into the box is stored as typed, not matched against the list.
    box->setEditText(QStringLiteral("fd00::2"));
    EXPECT_EQ(engine.settings().LocalIP, QStringLiteral("fd00::2"));

    SessionConfig stored = engine.currentConfiguration();
    stored.settings.LocalIP = QStringLiteral("0.0.0.0");
    // Loading a configuration maps the stored IPv4 wildcard back to its named entry.
    engine.applyConfiguration(stored);
    EXPECT_EQ(box->currentText(), QStringLiteral("All IPv4 interfaces"));
    EXPECT_EQ(engine.settings().LocalIP, QStringLiteral("0.0.0.0"));
}

TEST_F(SessionWindowTest, PortAbove65535WarnsOnEveryKeystrokeButKeepsTheText)
{
    auto *port = child<QLineEdit>("PortNumber");
    // Typed into the emptied box key by key, and the warnings that brings:
    // text that is no number reads as 0, and negative numbers pass here.
    const std::pair<const char *, int> rows[] = { { "65535", 0 }, { "abc -5", 0 }, { "70000", 1 }, { "700001", 2 } };
    for (const auto &[typed, warnings] : rows) {
        SCOPED_TRACE(typed);
        // Each row starts from an empty box and no recorded messages.
        port->clear();
        boxes.messages.clear();
        QTest::keyClicks(port, QString::fromLatin1(typed));
        EXPECT_EQ(boxes.messages.size(), warnings);
    }
    ASSERT_EQ(boxes.messages.size(), 2);
    EXPECT_EQ(boxes.messages[0].text, QStringLiteral("Port numbers must range between 0 and 65535"));
    EXPECT_EQ(boxes.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(port->text(), QStringLiteral("700001"));
    // The out-of-range text still reaches the engine unchanged.
    EXPECT_EQ(engine.settings().PortNumber, QStringLiteral("700001"));
}

TEST_F(SessionWindowTest, ConnectorChoiceSetsTheCommandTopicAndTypedTextSelectsOnlyAConnector)
{
    auto *connector = child<QComboBox>("Combo2");
    QSignalSpy topics(&engine, &SessionEngine::commandTopicChanged);
    // setCurrentIndex alone does not emit activated, which fires only on a user's choice, so the
    // signal is emitted by hand to act as a pick.
    connector->setCurrentIndex(3);
    Q_EMIT connector->activated(3);
    // Entry n of the list is COMn.
    EXPECT_EQ(engine.commandTopic(), QStringLiteral("COM3"));
    EXPECT_EQ(engine.settings().Connector, 3);
    // One topic change, although both the index change and activated fired.
    EXPECT_EQ(topics.count(), 1);
    // A chosen entry shows from its start (a long device name after the
    // COMn would otherwise push the COMn out of the box) and whole as tooltip.
    EXPECT_EQ(connector->lineEdit()->cursorPosition(), 0);
    EXPECT_EQ(connector->toolTip(), connector->currentText());

    connector->setEditText(QStringLiteral("my port"));
    // Text that matches no entry stores -1 as the connector and keeps the text itself.
    EXPECT_EQ(engine.settings().Connector, -1);
    EXPECT_EQ(engine.settings().ConnectorText, QStringLiteral("my port"));

    // A typed connector name, left with Tab, is chosen as if picked.
    QApplication::setActiveWindow(&window);
    connector->setFocus();
    connector->clearEditText();
    QTest::keyClicks(connector, QStringLiteral("COM7"));
    // Tab moves focus away, which commits the typed name as entry 7.
    QTest::keyClick(connector, Qt::Key_Tab);
    EXPECT_EQ(connector->currentIndex(), 7);
    EXPECT_EQ(engine.settings().Connector, 7);
    EXPECT_EQ(engine.settings().ConnectorText, QStringLiteral("COM7"));
    EXPECT_EQ(engine.commandTopic(), QStringLiteral("COM7"));
    // Left holding text that names no entry, for the Return below.
    connector->setEditText(QStringLiteral("my port"));

    // Every session lists the same connectors but keeps its own choice, and
    // typed text never adds to the list the others see.
    QTemporaryDir otherFolder;
    SessionEngine otherEngine { SessionPlatform::real(otherFolder.path()) };
    SessionWindow other { &otherEngine };
    auto *otherConnector = other.findChild<QComboBox *>(QStringLiteral("Combo2"));
    ASSERT_NE(otherConnector, nullptr);
    otherConnector->setCurrentIndex(7);
    // Return in an editable combo box can insert the typed text as an entry; the other window's
    // list must still hold exactly 257, ending at COM256.
    QTest::keyClick(connector->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(otherConnector->count(), 257);
    EXPECT_EQ(otherConnector->itemText(256), QStringLiteral("COM256"));
    EXPECT_EQ(otherConnector->currentText(), QStringLiteral("COM7"));
    EXPECT_EQ(connector->currentText(), QStringLiteral("my port"));
    // The other session's choice, made before the Return, is untouched.
    EXPECT_EQ(otherEngine.settings().Connector, 7);
}

TEST_F(SessionWindowTest, SetWindowNameKeepsTheCaptionOnEmptyOrCancel)
{
    const QString caption = QStringLiteral("New - RS232 to TCP/IP");
    // An empty answer, a cancelled box and a name: only the name changes the caption.
    const std::pair<std::optional<QString>, QString> rows[] = { { QString(), caption }, { std::nullopt, caption },
                                                                { QStringLiteral("Line 4"), QStringLiteral("Line 4") } };
    for (const auto &[answer, shown] : rows) {
        boxes.inputAnswer = answer;
        window.Command3_Click();
        EXPECT_EQ(window.windowTitle(), shown);
    }
    ASSERT_EQ(boxes.inputs.size(), 3);
    EXPECT_EQ(boxes.inputs[0].title, QStringLiteral("Set Window Name"));
    // The box offers the current caption as its starting text.
    EXPECT_EQ(boxes.inputs[0].defaultText, caption);
    // The name is stored in the engine's settings as well as shown.
    EXPECT_EQ(engine.settings().SessionDescription, QStringLiteral("Line 4"));
}

TEST_F(SessionWindowTest, StatusLinesAndLockFollowTheEngine)
{
    QSignalSpy changes(&engine, &SessionEngine::statusLineChanged);
    // The same state twice: only the first call changes the text, so the signal fires once.
    engine.setStatus(SessionEngine::NetworkLine, SessionEngine::LineState::Listening);
    engine.setStatus(SessionEngine::NetworkLine, SessionEngine::LineState::Listening);
    EXPECT_EQ(label("StatusBar1_1"), QStringLiteral("TCP/IP Status: Listening..."));
    EXPECT_EQ(changes.count(), 1) << "an unchanged text is no change";

    engine.setSettingsLocked(true);
    // Controls that define the connection are disabled while settings are locked.
    for (const char *locked : { "Combo2", "Combo1_0", "Combo1_5", "Command2", "TCPOption_0", "TCPOption_1",
                                "IPAddress", "PortNumber", "LocalIP", "chkVPort", "chkUDP" })
        EXPECT_FALSE(child<QWidget>(locked)->isEnabled()) << locked;
    // Buffering, packet and time-out fields, window naming and the button that activates the
    // session stay usable.
    for (const char *free : { "BufferSerData", "WaitForCr", "txtTimeoutValue", "Command3", "Command1" })
        EXPECT_TRUE(child<QWidget>(free)->isEnabled()) << free;
    engine.setSettingsLocked(false);
    EXPECT_TRUE(child<QWidget>("Combo1_0")->isEnabled());

    // Serial settings changed by a command show in the lists.
    ASSERT_TRUE(engine.executeCommand(QStringLiteral("[COMSETTINGS=19200,E,7,2]")));
    EXPECT_EQ(child<QComboBox>("Combo1_0")->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(child<QComboBox>("Combo1_1")->currentText(), QStringLiteral("Even"));
    EXPECT_EQ(child<QComboBox>("Combo1_2")->currentText(), QStringLiteral("7"));
    EXPECT_EQ(child<QComboBox>("Combo1_3")->currentText(), QStringLiteral("2"));
}

TEST_F(SessionWindowTest, IOOptionsTakeTheDialogsValueUnlessCancelled)
{
    // Stands in for the options dialog. In client role it is called with server false and the
    // current options, whose ConnectOnVirtualOpen is 1, and it returns two changes.
    window.showIOOptionsDialog = [&](bool server, SessionOptions options) -> std::optional<SessionOptions> {
        EXPECT_FALSE(server);
        EXPECT_EQ(options.ConnectOnVirtualOpen, 1);
        options.ClientOptions = 2;
        options.ConnectOnVirtualOpen = 0;
        return options;
    };
    window.Command2_Click();
    // Both changes from the returned options are taken over by the engine.
    EXPECT_EQ(engine.record().options.ClientOptions, 2);
    EXPECT_EQ(engine.record().options.ConnectOnVirtualOpen, 0);

    child<QRadioButton>("TCPOption_1")->click();
    // After the switch to server role, the dialog is asked with server true and cancelled.
    window.showIOOptionsDialog = [&](bool server, const SessionOptions &) -> std::optional<SessionOptions> {
        EXPECT_TRUE(server);
        return std::nullopt;
    };
    window.Command2_Click();
    // A cancelled dialog leaves the server options as they were: AllowMultiConnect 1,
    // ServerSerialOptions 0.
    EXPECT_EQ(engine.record().options.AllowMultiConnect, 1);
    EXPECT_EQ(engine.record().options.ServerSerialOptions, 0);
}

TEST_F(SessionWindowTest, DoubleClickOnTheNetworkPanelListsConnectedClientsInServerRole)
{
    // A listening member 0 hands two real loopback clients to members 1 and 2.
    SocketMember *listener = engine.socket(0);
    // Port 0 on loopback; the port actually bound is read back with localPort for the clients.
    ASSERT_TRUE(listener->bind(0, QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(listener->listen());
    int next = 1;
    // Each request gets a new member numbered from 1, and MaxSocketIndex is raised so the engine
    // counts it. next is captured by reference and lives through the test.
    QObject::connect(listener, &SocketMember::connectionRequested, [&](int, qintptr id) {
        engine.createSocketMember(next)->accept(id);
        engine.record().MaxSocketIndex = next++;
    });
    QTcpSocket first, second;
    first.connectToHost(QStringLiteral("127.0.0.1"), quint16(listener->localPort()));
    second.connectToHost(QStringLiteral("127.0.0.1"), quint16(listener->localPort()));
    // Both connections are accepted once two client addresses are listed.
    ASSERT_TRUE(waitUntil([&] { return engine.connectedClientAddresses().size() == 2; }));
    // The traffic line counts them at its next refresh.
    EXPECT_TRUE(waitUntil([&] { return label("lblTraffic").endsWith(QLatin1String("Clients: 2")); }))
        << label("lblTraffic").toStdString();

    window.Frame2_DblClick();
    EXPECT_TRUE(boxes.messages.isEmpty()) << "client role shows nothing";

    child<QRadioButton>("TCPOption_1")->click();
    window.Frame2_DblClick();
    ASSERT_EQ(boxes.messages.size(), 1);
    EXPECT_EQ(boxes.messages[0].title, QStringLiteral("Connected Clients:"));
    // One line per client, each ending in CR LF.
    EXPECT_EQ(boxes.messages[0].text, QStringLiteral("127.0.0.1\r\n127.0.0.1\r\n"));
}

TEST_F(SessionWindowTest, TrafficMonitorShowsRecordsFiltersPausesAndSaysWhatItLeftOut)
{
    // A UDP client session: a datagram from the test is a block for the serial side.
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    engine.settings().Connector = 1;
    engine.settings().CreateVirtualPort = 1;
    engine.settings().UseUDP = 1;
    engine.settings().IPAddress = QStringLiteral("127.0.0.1");
    // The session's port is one above the peer's; the datagram below is sent to it.
    engine.settings().PortNumber = QString::number(peer.localPort() + 1);
    // Opened before the session is activated; the test then expects the activating event in its
    // view.
    window.showTrafficMonitor();
    auto *monitor = window.findChild<TraceMonitor *>();
    ASSERT_NE(monitor, nullptr);
    engine.Command1_Click();
    ASSERT_TRUE(engine.isActive());
    peer.writeDatagram("to-serial", QHostAddress::LocalHost, quint16(peer.localPort() + 1));
    // updateNow refreshes the view on each poll instead of waiting for the monitor's own update.
    ASSERT_TRUE(waitUntil([&] {
        monitor->updateNow();
        return monitor->shownText().contains(QStringLiteral("net->serial"));
    }));
    EXPECT_TRUE(monitor->shownText().contains(QStringLiteral("74 6f 2d 73 65 72 69 61 6c"))) << "hex by default";
    EXPECT_TRUE(monitor->shownText().contains(QStringLiteral("event: activating")));

    monitor->findChild<QCheckBox *>(QStringLiteral("chkHex"))->setChecked(false);
    // Without hex, a record shows its byte count and then its text.
    EXPECT_TRUE(monitor->shownText().contains(QStringLiteral("9 bytes\nto-serial")));
    monitor->findChild<QComboBox *>(QStringLiteral("cboDirection"))->setCurrentIndex(1); // serial->net only
    EXPECT_FALSE(monitor->shownText().contains(QStringLiteral("to-serial")));
    monitor->findChild<QComboBox *>(QStringLiteral("cboDirection"))->setCurrentIndex(0);

    // While paused, new records are kept from the view; unpausing shows them.
    monitor->findChild<QCheckBox *>(QStringLiteral("chkPause"))->setChecked(true);
    engine.traceEvent(QStringLiteral("while paused"));
    monitor->updateNow();
    EXPECT_FALSE(monitor->shownText().contains(QStringLiteral("while paused")));
    monitor->findChild<QCheckBox *>(QStringLiteral("chkPause"))->setChecked(false);
    EXPECT_TRUE(monitor->shownText().contains(QStringLiteral("while paused")));

    // A burst beyond what one update shows: the oldest are left out of the view and counted.
    for (int i = 0; i < TraceMonitor::kShownPerUpdate + 100; ++i)
        engine.traceEvent(QStringLiteral("burst %1").arg(i));
    monitor->updateNow();
    // kShownPerUpdate + 100 records arrive in one update: the first 100, burst 0 through burst 99,
    // are counted and left out, and burst 100 is the oldest shown.
    EXPECT_EQ(monitor->recordsLeftOut(), 100);
    EXPECT_FALSE(monitor->shownText().contains(QStringLiteral("burst 99\n")));
    EXPECT_TRUE(monitor->shownText().contains(QStringLiteral("burst 100\n")));
    // The state label begins with the number of records left out.
    EXPECT_TRUE(monitor->findChild<QLabel *>(QStringLiteral("lblState"))->text().startsWith(QStringLiteral("100 ")));
    // The button that activated the session is pressed again at the end.
    engine.Command1_Click();
}

} // namespace
