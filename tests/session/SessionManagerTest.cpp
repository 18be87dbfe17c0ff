/*
 * Runs SessionManager against a configuration file in a temporary program folder. startUp reads
 * default.vlk, creates NumSessions sessions, and tries to activate those marked AutoActivate=1.
 * shutDown writes the sessions and the port map back, keeping comments and keys it does not know.
 * Commands are routed by topic to a session, named by COM port or as SessionN. Under the System
 * topic, APPEXIT emits exitRequested. The fixture collects tellUser messages and calls shutDown
 * when it is destroyed.
 */
#include "platform/PortMap.h"
#include "session/SessionEngine.h"
#include "session/SessionManager.h"
#include "support/ProgramFolderScope.h"

#include <gtest/gtest.h>

namespace {

// A manager whose program folder is a temporary one; what it would tell the
// user is collected.
class SessionManagerTest : public ::testing::Test
{
protected:
    // Replaces tellUser so that messages land in told instead of reaching the user; the flag
    // argument is ignored.
    SessionManagerTest() { manager.tellUser = [this](const QString &text, bool) { told << text; }; }
    ~SessionManagerTest() override { manager.shutDown(); }

    ProgramFolderScope folder;
    SessionManager manager;
    QStringList told;
};

TEST_F(SessionManagerTest, LoadsSessionsActivatesOnlyThoseMarkedAndSavesThemBack)
{
    // Session1 and Session3 ask for activation, and Session2 has AutoActivate 2. Session2's
    // BaudRate 99 lies past the list, and Ports holds a key, Note, that is no COM mapping.
    folder.writeFile(QStringLiteral("default.vlk"),
              "; plant floor\n[Velloca]\nNumSessions=3\nLogErrors=0\n"
              "[Session1]\nConnector=0\nIPAddress=x\nPortNumber=0\nAutoActivate=1\nSessionDescription=Scale\n"
              "[Session2]\nBaudRate=99\nTCPOption=5\nAutoActivate=2\n"
              "[Session3]\nConnector=0\nIPAddress=y\nAutoActivate=1\n"
              "[Ports]\nCOM5=/dev/ttyUSB0\nCOM6=/dev/ttyUSB1\nNote=kept\n");
    ASSERT_TRUE(manager.startUp(QString()));
    // Devices mapped and unmapped in this run reach the file at the save.
    manager.setPortMap({ { 5, QStringLiteral("/dev/serial/by-id/usb-X") }, { 7, QStringLiteral("/dev/ttyACM0") } });
    EXPECT_EQ(PortMap::global().devicePath(5), QStringLiteral("/dev/serial/by-id/usb-X"));
    const QList<SessionEngine *> sessions = manager.sessions();
    ASSERT_EQ(sessions.size(), 3);
    EXPECT_EQ(sessions[0]->settings().SessionDescription, QStringLiteral("Scale"));
    // A list index the list does not have leaves the new session's choice.
    EXPECT_EQ(sessions[1]->settings().BaudRate, 6);
    // TCPOption 5 is read as the server role.
    EXPECT_EQ(sessions[1]->configuredRole(), SessionEngine::Role::Server);
    // Connector "None" refuses activation, which shows up on the status lines.
    for (SessionEngine *session : sessions)
        EXPECT_EQ(session->statusLine(SessionEngine::ComLine), QStringLiteral("COM Status:"));
    EXPECT_EQ(sessions[1]->statusLine(SessionEngine::NetworkLine), QStringLiteral("TCP/IP Status:"))
        << "AutoActivate 2 does not activate";
    EXPECT_EQ(sessions[2]->caption(), QStringLiteral("New - RS232 to TCP/IP"));

    // shutDown writes the file back, so the checks after it read the saved text.
    manager.shutDown();
    const QByteArray saved = folder.readFile(QStringLiteral("default.vlk"));
    EXPECT_TRUE(saved.startsWith("; plant floor")) << "comments are kept";
    // Each field's text in the file: ConfigurationFile.
    EXPECT_TRUE(saved.contains("COM5=/dev/serial/by-id/usb-X\n"));
    EXPECT_TRUE(saved.contains("COM7=/dev/ttyACM0\n"));
    EXPECT_FALSE(saved.contains("COM6="));
    EXPECT_TRUE(saved.contains("Note=kept"));
}

TEST_F(SessionManagerTest, CommandsReachTheSessionNamedByTheirTopic)
{
    folder.writeFile(QStringLiteral("default.vlk"),
              "[Velloca]\nNumSessions=2\n[Session1]\nConnector=3\n[Session2]\nConnector=4\n");
    ASSERT_TRUE(manager.startUp(QString()));
    const QList<SessionEngine *> sessions = manager.sessions();
    ASSERT_EQ(sessions.size(), 2);
    // A topic picks a session by its COM name, taken from Connector, or as SessionN in any letter
    // case. COM4 is Session2, where 300 baud becomes list index 1; 600 baud becomes index 2 on
    // Session1.
    EXPECT_TRUE(manager.executeCommand(QStringLiteral("COM4"), QStringLiteral("[COMSETTINGS=300,N,8,1]")).accepted);
    EXPECT_EQ(sessions[1]->settings().BaudRate, 1);
    EXPECT_TRUE(manager.executeCommand(QStringLiteral("session1"), QStringLiteral("[COMSETTINGS=600,N,8,1]")).accepted);
    EXPECT_EQ(sessions[0]->settings().BaudRate, 2);
    // These are rejected: Session3 and COM9 name no session, APPEXIT is no session command even on
    // COM3, and System does not take ACTIVATE.
    EXPECT_FALSE(manager.executeCommand(QStringLiteral("Session3"), QStringLiteral("[COMSETTINGS=600,N,8,1]")).accepted);
    EXPECT_FALSE(manager.executeCommand(QStringLiteral("COM9"), QStringLiteral("[ACTIVATE]")).accepted);
    EXPECT_FALSE(manager.executeCommand(QStringLiteral("COM3"), QStringLiteral("[APPEXIT]")).accepted);
    EXPECT_FALSE(manager.executeCommand(QStringLiteral("System"), QStringLiteral("[ACTIVATE]")).accepted);

    // The exit is asked for, not done inside the command: the answer goes first.
    int exits = 0;
    QObject::connect(&manager, &SessionManager::exitRequested, [&] { ++exits; });
    // Accepted under System: exitRequested fires once and the manager keeps running, so the
    // shutDown that follows still saves BaudRate=2.
    EXPECT_TRUE(manager.executeCommand(QStringLiteral("System"), QStringLiteral(" [appexit] ")).accepted);
    EXPECT_EQ(exits, 1);
    manager.shutDown();
    EXPECT_TRUE(folder.readFile(QStringLiteral("default.vlk")).contains("BaudRate=2"));
}

TEST_F(SessionManagerTest, SessionLimitAndAFileThatCannotBeLoadedChangeNothing)
{
    folder.writeFile(QStringLiteral("default.vlk"), "[Velloca]\nNumSessions=256\n");
    ASSERT_TRUE(manager.startUp(QString()));
    // With 256 sessions loaded, addSession returns nullptr and the list keeps its size.
    ASSERT_EQ(manager.sessions().size(), 256);
    EXPECT_EQ(manager.addSession(), nullptr);
    EXPECT_EQ(manager.sessions().size(), 256);

    QString error;
    // A failed load names the path in its error and leaves the loaded sessions in place.
    EXPECT_FALSE(manager.load(folder.path(), &error)) << "a folder is no configuration file";
    EXPECT_TRUE(error.contains(folder.path())) << qPrintable(error);
    EXPECT_EQ(manager.sessions().size(), 256);
}

TEST_F(SessionManagerTest, ServiceSwitchesEndTheProgramBeforeAnythingIsLoaded)
{
    // A unit folder that cannot exist and no systemctl: every switch fails
    // without touching the machine.
    folder.writeFile(QStringLiteral("blocker"), "a file, not a folder");
    ServicePaths paths;
    // The unit folder lies beneath a plain file, and nothing exists at the systemctl path.
    paths.unitFolder = folder.filePath(QStringLiteral("blocker/units"));
    paths.systemctl = folder.filePath(QStringLiteral("no-systemctl"));
    for (const char *commandLine : { " -i ", "/U", "-IH", "-I extra" }) {
        SessionManager switched;
        switched.tellUser = [](const QString &, bool) {};
        switched.servicePaths = paths;
        int status = -1;
        QObject::connect(&switched, &SessionManager::finished, [&](int s) { status = s; });
        // Either handleServiceSwitch takes the line or startUp refuses it. The plain switches
        // report status 1 through finished, while "-I extra" reports 2 for its missing file.
        const bool handled = switched.handleServiceSwitch(QString::fromLatin1(commandLine))
                             || !switched.startUp(QString::fromLatin1(commandLine));
        EXPECT_TRUE(handled) << commandLine;
        // A switch followed by more text is a file name; this one is missing.
        EXPECT_EQ(status, qstrcmp(commandLine, "-I extra") == 0 ? 2 : 1) << commandLine;
        // None of these lines creates a session.
        EXPECT_TRUE(switched.sessions().isEmpty());
        switched.shutDown();
        EXPECT_TRUE(folder.readFile(QStringLiteral("default.vlk")).isEmpty()) << "nothing is saved";
    }
}

} // namespace
