/*
 * Checks that the About dialog's system-info button either starts the first known tool found on
 * PATH or shows a message box of facts the program knows. PATH is set in turn to an empty folder,
 * then to a tool that cannot run, then to a working shell script placed ahead of the machine's own
 * PATH. One UserDialogsRecorder lives across all three blocks, so each message count is a running
 * total. Each block sets PATH through its own EnvironmentScope.
 */
#include "DialogTestSupport.h"
#include "support/UserDialogsRecorder.h"

#include "dialogs/AboutDialog.h"
#include "dialogs/SystemInfoTool.h"
#include "localisation/ResourceStrings.h"
#include "support/EnvironmentScope.h"
#include "support/Files.h"
#include "support/Wait.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(AboutDialogTest, SystemInfoStartsTheFirstKnownToolOnPathOrShowsWhatTheProgramKnows)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString emptyFolder = folder.filePath(u"empty"_s);
    const QString toolFolder = folder.filePath(u"tools"_s);
    ASSERT_TRUE(QDir().mkpath(emptyFolder) && QDir().mkpath(toolFolder));

    UserDialogsRecorder messages;
    AboutDialog dialog;
    dialog.show();
    {
        EnvironmentScope path;
        path.set("PATH", QFile::encodeName(emptyFolder));
        EXPECT_TRUE(findSystemInfoTool().isEmpty());
        clickControl(dialog, "cmdSysInfo");
        // With nothing found, the click records exactly one box: the facts message.
        ASSERT_EQ(messages.messages.size(), 1);
        EXPECT_EQ(messages.messages[0].title, LoadResString(5419));
        for (int fact : { 5420, 5421, 5422, 5423, 5424 })
            EXPECT_TRUE(messages.messages[0].text.contains(LoadResString(fact))) << fact;
        EXPECT_TRUE(messages.messages[0].text.contains(QString::fromLatin1(qVersion())));
        EXPECT_TRUE(dialog.isVisible());
    }

    // A tool that is installed but cannot run (its interpreter is missing).
    const QString tool = toolFolder + u'/' + knownSystemInfoTools().constFirst();
    // The shebang names an interpreter that does not exist, so the file is found and marked
    // executable but cannot start.
    ASSERT_TRUE(writeFile(tool, "#!/nonexistent/interpreter\n", kOwnerExecutable));
    {
        EnvironmentScope path;
        path.set("PATH", QFile::encodeName(toolFolder + u':' + emptyFolder));
        EXPECT_EQ(findSystemInfoTool(), tool);
        clickControl(dialog, "cmdSysInfo");
        // The running total goes from 1 to 2, so the failed start adds one more message.
        EXPECT_EQ(messages.messages.size(), 2);
    }

    // Ahead of whatever the machine has installed, the fake tool is the one
    // started; it leaves a mark to show it ran.
    const QString mark = folder.filePath(u"started"_s);
    ASSERT_TRUE(writeFile(tool, "#!/bin/sh\necho started > '" + QFile::encodeName(mark) + "'\n", kOwnerExecutable));
    {
        EnvironmentScope path;
        // Putting the tool folder first makes the fake tool win over any real tool later on PATH.
        path.set("PATH", QFile::encodeName(toolFolder) + ':' + qgetenv("PATH"));
        clickControl(dialog, "cmdSysInfo");
        // The script is polled for because it runs on its own; its mark file is the only sign that
        // it started.
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(mark); }));
        // The total staying at 2 shows that a successful start shows no box.
        EXPECT_EQ(messages.messages.size(), 2);
        EXPECT_TRUE(dialog.isVisible());
    }
}

} // namespace

