/*
 * Checks commands sent to a single session through executeCommand. ACTIVATE and DEACTIVATE are
 * accepted only when they change the session's state, and command text is trimmed and matched in
 * any letter case. COMSETTINGS reads baud, parity, data bits and stop bits from text and keeps any
 * field it cannot read at its prior value. It applies the result to the open port without ending
 * the session.
 */
#include "BridgeFixture.h"

namespace {

using SessionCommandsTest = BridgeTest;

TEST_F(SessionCommandsTest, ActivateAndDeactivateAreAcceptedOnlyWhenTheyChangeSomething)
{
    engine->settings().TCPOption = 1;
    // An activation that fails is no success: here the port is taken.
    QTcpServer occupier;
    // Listening on QHostAddress::Any holds the port, so the session's activation on it fails and
    // the command returns false.
    ASSERT_TRUE(occupier.listen(QHostAddress::Any, 0));
    engine->settings().PortNumber = QString::number(occupier.serverPort());
    EXPECT_FALSE(engine->executeCommand(QStringLiteral("[ACTIVATE]")));
    EXPECT_FALSE(engine->isActive());

    engine->settings().PortNumber = QString::number(freePort());
    // Deactivating an inactive session changes nothing and is refused. Activation is then accepted
    // despite the outer spaces and lower case.
    EXPECT_FALSE(engine->executeCommand(QStringLiteral("[DEACTIVATE]")));
    EXPECT_TRUE(engine->executeCommand(QStringLiteral("  [activate]  ")));
    EXPECT_TRUE(engine->isActive());
    EXPECT_FALSE(engine->executeCommand(QStringLiteral("[ACTIVATE]")));
    // APPEXIT is not a session command; the manager accepts it only under the System topic. Text
    // without brackets is not a command at all.
    EXPECT_FALSE(engine->executeCommand(QStringLiteral("[APPEXIT]")));
    EXPECT_FALSE(engine->executeCommand(QStringLiteral("activate")));
    EXPECT_TRUE(engine->executeCommand(QStringLiteral("[Deactivate]")));
    EXPECT_FALSE(engine->isActive());
}

TEST_F(SessionCommandsTest, LineSettingsReachTheDeviceAtActivationAndComSettingsChangeThemOnTheOpenPort)
{
    struct Case
    {
        const char *command;
        const char *settings; // what the port gets
    };
    // Each case starts from 9600,N,8,1.
    const Case cases[] = {
        { "[COMSETTINGS=19200,E,7,2]", "19200,E,7,2" },
        { "[comsettings=19200,even,7,2]", "19200,E,7,2" },
        { "[COMSETTINGS=19200, E,7,2]", "19200,N,7,2" },   // " E" is no parity
        { "[COMSETTINGS=9600,SPACE,8,1.5]", "9600,S,8,1.5" },
        { "[COMSETTINGS=12345,O,8,1]", "9600,O,8,1" },     // unknown baud
        { "[COMSETTINGS= 57600.4,N, 6 , 2 ]", "57600,N,6,2" },
        { "[COMSETTINGS=]", "9600,N,8,1" },
        { "[COMSETTINGS=115200]", "9600,N,8,1" },           // no comma: nothing selected
        { "[COMSETTINGS=300,X,9,3]", "300,N,8,1" },
    };
    SessionSettings &s = engine->settings();
    s.BaudRate = 8;    // 19200
    s.Parity = 1;      // Even
    s.Databits = 2;    // 7
    s.Stopbits = 2;    // 2
    s.FlowControl = 3; // Opto-RS: hardware handshaking
    activateServer();
    EXPECT_EQ(portSettings(), QStringLiteral("19200,E,7,2"));
    // FlowControl 3 shows up as CRTSCTS set in the pty's line settings.
    EXPECT_TRUE(pty.slaveTermios().c_cflag & CRTSCTS);
    for (const Case &c : cases) {
        // Indices 6, 0, 3 and 0 give 9600,N,8,1 before every case, so an unreadable field shows as
        // that value. For example, 12345 is no known baud, so 9600 stays while O is taken.
        s.BaudRate = 6;
        s.Parity = 0;
        s.Databits = 3;
        s.Stopbits = 0;
        EXPECT_TRUE(engine->executeCommand(QString::fromLatin1(c.command))) << c.command;
        EXPECT_EQ(portSettings(), QString::fromLatin1(c.settings)) << c.command;
        EXPECT_EQ(engine->serialSettingsText(), QString::fromLatin1(c.settings)) << c.command;
    }
    // The port takes each change at once (see SerialPortOnPty); the session stays active.
    EXPECT_TRUE(engine->isActive());
}

} // namespace
