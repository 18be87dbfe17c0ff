/*
 * Drives MainWindow through start-up, its File menu, restoring from a minimized state and its tray
 * tooltip, in a temporary program folder where a recorder answers file, message and input boxes.
 * Each test builds the window with an empty string and calls runStartUpNow before anything else.
 * That way start-up has finished, and the configuration (or its absence) is loaded, before any
 * menu handler runs.
 */
#include "config/GlobalOptions.h"
#include "shell/SessionWindow.h"
#include "shell/MainWindow.h"
#include "support/ProgramFolderScope.h"
#include "support/UserDialogsRecorder.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// A main window whose program folder is a temporary one, with file and
// message boxes answered by the test.
class MainWindowTest : public ::testing::Test
{
protected:
    // Finds an action by object name; a name with no action gives a null pointer.
    QAction *action(MainWindow &window, const char *name)
    {
        return window.findChild<QAction *>(QString::fromLatin1(name));
    }

    ProgramFolderScope folder;
    UserDialogsRecorder boxes;
};

TEST_F(MainWindowTest, StartsWithOneNewSessionWhenThereIsNoConfigurationAndShowsItsOwnIcons)
{
    MainWindow window { QString() };
    window.runStartUpNow();
    ASSERT_TRUE(window.startUpDone());
    ASSERT_EQ(window.sessionWindows().size(), 1);
    EXPECT_EQ(window.sessionWindows()[0]->windowTitle(), QStringLiteral("New - RS232 to TCP/IP"));
    auto *popup = window.findChild<QMenu *>(QStringLiteral("mnuPopUp"));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->defaultAction(), action(window, "mnuAbout"));
    // Without an icon theme (as here) the program's own pictures stand in,
    // sharp on doubled-pixel screens too.
    EXPECT_EQ(window.windowIcon().pixmap(32).width(), 32);
    for (const char *name : { "mnuFileNew", "mnuFileOpen", "mnuFileSave", "mnuFileExit", "mPingTool",
                              "mSerialDevices", "mnuHelpContents", "mnuOrvane", "mnuExit" }) {
        // A 16 by 16 icon requested at device pixel ratio 2.0 must come back 32 device pixels
        // wide, drawn at full resolution.
        EXPECT_EQ(action(window, name)->icon().pixmap(QSize(16, 16), 2.0).width(), 32) << name;
    }
}

// Open loads the chosen file (one that cannot be loaded changes nothing and
// says why), Save asks until a file is chosen, and Exit saves the default
// file whatever was opened.
TEST_F(MainWindowTest, OpenAndSaveUseTheChosenFileButExitSavesTheDefaultFile)
{
    folder.writeFile(QStringLiteral("other.vlk"), "[Velloca]\nNumSessions=2\n[Session1]\nPortNumber=4001\n[Session2]\nPortNumber=4002\n");
    MainWindow window { QString() };
    window.runStartUpNow();
    boxes.fileAnswer = folder.path(); // a folder is no configuration file
    window.mnuFileOpen_Click();
    EXPECT_EQ(window.sessionWindows().size(), 1);
    // Exactly one message box, and it must name the path that could not be loaded.
    ASSERT_EQ(boxes.messages.size(), 1);
    EXPECT_TRUE(boxes.messages[0].text.contains(folder.path())) << qPrintable(boxes.messages[0].text);
    EXPECT_TRUE(window.currentConfigFile().isEmpty());

    boxes.fileAnswer = std::nullopt;
    window.mnuFileSave_Click();
    // The recorder logs every file box: the first is the failed Open, the second this cancelled
    // Save.
    ASSERT_EQ(boxes.files.size(), 2);
    EXPECT_FALSE(boxes.files[0].save);
    EXPECT_TRUE(boxes.files[1].save);
    EXPECT_EQ(boxes.files[1].defaultSuffix, QStringLiteral("vlk"));
    EXPECT_TRUE(window.currentConfigFile().isEmpty()) << "cancel changes nothing";
    boxes.fileAnswer = folder.filePath(QStringLiteral("plant.vlk"));
    window.mnuFileSave_Click();
    EXPECT_EQ(window.currentConfigFile(), *boxes.fileAnswer);
    // The chosen file holds the single start-up session.
    EXPECT_TRUE(folder.readFile(QStringLiteral("plant.vlk")).contains("NumSessions=1"));
    window.mnuFileSave_Click();
    EXPECT_EQ(boxes.files.size(), 3) << "a chosen file is saved without asking";

    boxes.fileAnswer = folder.filePath(QStringLiteral("other.vlk"));
    window.mnuFileOpen_Click();
    ASSERT_EQ(window.sessionWindows().size(), 2);
    window.close();
    // Exit writes default.vlk although other.vlk was the open file; Session2's port shows that
    // both sessions loaded from other.vlk were saved.
    EXPECT_TRUE(folder.readFile(QStringLiteral("default.vlk")).contains("PortNumber=4002"));
    // The test wrote other.vlk without a MainLeft key, so finding none shows it was not rewritten
    // on exit.
    EXPECT_FALSE(folder.readFile(QStringLiteral("other.vlk")).contains("MainLeft"));
}

TEST_F(MainWindowTest, RestoringAsksForThePasswordOnlyWhenOneIsSet)
{
    MainWindow window { QString() };
    window.runStartUpNow();
    QStringList answers { QStringLiteral("wrong"), QStringLiteral("secret") };
    int asked = 0;
    // QStringList::value returns an empty string past the end, so a third question would get empty
    // text rather than a cancel.
    window.askPassword = [&]() -> std::optional<QString> { return answers.value(asked++); };

    window.showMinimized();
    window.mnuOpen_Click();
    EXPECT_EQ(asked, 0) << "no password, no question";
    EXPECT_FALSE(window.isMinimized());

    // GlobalOptions::global() is shared state; setting Password here turns on the question for the
    // restores that follow.
    GlobalOptions::global().Password = QStringLiteral("secret");
    window.showMinimized();
    window.mnuOpen_Click();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(boxes.messages.size(), 1);
    // The first answer, "wrong", is refused and the window stays minimized; the second answer
    // matches.
    EXPECT_EQ(boxes.messages[0].text, QStringLiteral("Invalid password"));
    EXPECT_TRUE(window.isMinimized());
    window.mnuOpen_Click();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(MainWindowTest, TrayToolTipCountsActiveAndConnectedSessions)
{
    folder.writeFile(QStringLiteral("default.vlk"),
              "[Velloca]\nNumSessions=2\n[Session1]\nConnector=3\n"
              "[Session2]\nConnector=4\nCreateVirtualPort=1\nTCPOption=1\nPortNumber=0\n");
    MainWindow window { QString() };
    window.runStartUpNow();
    // The command is routed by topic, here the name of Session2's connector.
    EXPECT_TRUE(window.executeCommand(QStringLiteral("COM4"), QStringLiteral("[ACTIVATE]")));
    // Activated but with no client yet, so one active and none connected.
    EXPECT_EQ(window.trayToolTip(), QStringLiteral("Velloca: 1 active, 0 connected"));
}

} // namespace
