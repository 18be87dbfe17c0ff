/*
 * Drives the resolve dialog through four host entries, one row at a time. For each row the test
 * fills the two text fields, presses the button and waits for the lookup to end. It then checks
 * that the button is disabled while the dialog is busy and enabled again afterwards. Last, it
 * checks the address shown and whether UserDialogsRecorder caught exactly one new message.
 */
#include "NetToolsTestSupport.h"

#include "localisation/ResourceStrings.h"
#include "nettools/ResolveDialog.h"
#include "support/Wait.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Names and addresses resolve; a name that does not is reported and the
// address shown before is kept.
TEST(ResolveDialogTest, NamesAndAddressesResolveAndAFailureIsReported)
{
    UserDialogsRecorder recorder;
    ResolveDialog dialog;
    dialog.show();
    struct Row
    {
        QString host, shown;
        bool reported;
    };
    const Row rows[] = { { u"localhost"_s, u"127.0.0.1"_s, false }, { u"127.0.0.1"_s, u"127.0.0.1"_s, false },
                         { u"no-such-host.invalid"_s, u"10.1.2.3"_s, true }, { QString(), u"10.1.2.3"_s, true } };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.host.toStdString());
        // Counting the messages before each row lets the check below require exactly one new
        // message for a failing row and none for a resolving one.
        const qsizetype before = recorder.messages.size();
        setText(dialog, "txtIPAddress", row.reported ? u"10.1.2.3"_s : QString());
        setText(dialog, "txtHostName", row.host);
        clickControl(dialog, "Command1");
        EXPECT_TRUE(dialog.isBusy());
        EXPECT_FALSE(control<QPushButton>(dialog, u"Command1"_s)->isEnabled());
        EXPECT_TRUE(waitUntil([&] { return !dialog.isBusy(); }, 30000));
        EXPECT_TRUE(control<QPushButton>(dialog, u"Command1"_s)->isEnabled());
        EXPECT_EQ(textOf(dialog, "txtIPAddress"), row.shown);
        // This is an ASSERT so that messages.last() below is never read when no message arrived.
        ASSERT_EQ(recorder.messages.size(), before + (row.reported ? 1 : 0));
        if (row.reported) {
            EXPECT_EQ(recorder.messages.last().text, LoadResString(5115) + u' ' + row.host);
            EXPECT_EQ(recorder.messages.last().title, u"Velloca"_s);
        }
    }
}

} // namespace
