/*
 * Drives the server-options dialog through its buttons, radio groups, check boxes and keys, and
 * checks the SessionOptions it hands back. Each case fills the fixture's given with give, builds a
 * fresh dialog from it, acts on named controls and reads dialog.options() once the dialog has
 * closed. expectOptions compares only the three server fields; ReopenDevice and Rfc2217 are
 * checked on their own where a case toggles them.
 */
#include "DialogTestSupport.h"

#include "dialogs/ServerOptionsDialog.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// given is reused by every case in a test, so give overwrites only these three fields and every
// other field keeps its default-constructed value.
struct ServerOptionsDialogTest : ::testing::Test
{
    void give(int multi, int serial, int tcp)
    {
        given.AllowMultiConnect = multi;
        given.ServerSerialOptions = serial;
        given.ServerTCPOptions = tcp;
    }
    static void expectOptions(const SessionOptions &o, int multi, int serial, int tcp)
    {
        EXPECT_EQ(o.AllowMultiConnect, multi);
        EXPECT_EQ(o.ServerSerialOptions, serial);
        EXPECT_EQ(o.ServerTCPOptions, tcp);
    }

    SessionOptions given;
};

TEST_F(ServerOptionsDialogTest, OkReturnsTheEditedValues)
{
    // Unchanged: the same three values come back.
    give(1, 2, 1);
    {
        ServerOptionsDialog dialog(given);
        dialog.show();
        clickControl(dialog, "Command1");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        expectOptions(dialog.options(), 1, 2, 1);
        // given never sets ReopenDevice or Rfc2217, yet they come back as 1 and 0; in the next
        // case, clicking chkReopenDevice yields 0 and clicking chkRfc2217 yields 1.
        EXPECT_EQ(dialog.options().ReopenDevice, 1);
        EXPECT_EQ(dialog.options().Rfc2217, 0);
    }
    // "Ignore" is option 1 and "first connected client" option 2 in each
    // group; the groups do not clear each other, and unchecking stores 0.
    give(1, 0, 0);
    {
        ServerOptionsDialog dialog(given);
        dialog.show();
        clickControl(dialog, "OptionSerial_1");
        clickControl(dialog, "OptionTCP_2");
        clickControl(dialog, "chkMultiClients");
        clickControl(dialog, "chkReopenDevice");
        clickControl(dialog, "chkRfc2217");
        clickControl(dialog, "Command1");
        // Trace: AllowMultiConnect goes from 1 to 0 when unchecked, serial from 0 to 1 and TCP
        // from 0 to 2, with each group keeping its own choice.
        expectOptions(dialog.options(), 0, 1, 2);
        EXPECT_EQ(dialog.options().ReopenDevice, 0);
        EXPECT_EQ(dialog.options().Rfc2217, 1);
    }
    give(0, 1, 2);
    {
        ServerOptionsDialog dialog(given);
        dialog.show();
        clickControl(dialog, "OptionSerial_2");
        clickControl(dialog, "OptionTCP_1");
        clickControl(dialog, "chkMultiClients");
        clickControl(dialog, "Command1");
        // The reverse moves: serial goes from 1 to 2, TCP from 2 to 1 and multi from 0 to 1.
        expectOptions(dialog.options(), 1, 2, 1);
    }
    // Values the dialog could not show come back as what it showed.
    give(5, 9, -3);
    {
        ServerOptionsDialog dialog(given);
        // Accepted without showing or clicking: 5, 9 and -3 come back as 0, 0 and 0, so the result
        // follows the controls' state, not given's numbers.
        dialog.accept();
        expectOptions(dialog.options(), 0, 0, 0);
    }
}

TEST_F(ServerOptionsDialogTest, CancelRejects)
{
    give(1, 2, 1);
    ServerOptionsDialog dialog(given);
    dialog.show();
    // Every control is changed before Cancel, but only the result and the visibility are checked,
    // not options().
    clickControl(dialog, "OptionSerial_0");
    clickControl(dialog, "OptionTCP_0");
    clickControl(dialog, "chkMultiClients");
    clickControl(dialog, "Command2");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ServerOptionsDialogTest, EscPressesCancelAndEnterOnlyAFocusedButton)
{
    give(0, 1, 1);
    {
        ServerOptionsDialog dialog(given);
        dialog.show();
        auto *ok = control<QPushButton>(dialog, u"Command1"_s);
        auto *cancel = control<QPushButton>(dialog, u"Command2"_s);
        // Neither button is default, which is why Enter on a radio button below leaves the dialog
        // open.
        EXPECT_FALSE(ok->isDefault());
        EXPECT_FALSE(cancel->isDefault());

        // No default button: Enter on an option changes nothing.
        auto *option = control<QRadioButton>(dialog, u"OptionTCP_2"_s);
        option->setFocus();
        clickControl(dialog, "OptionTCP_2");
        // Both Return and keypad Enter are sent, since QDialog treats either one as a press of the
        // default button.
        QTest::keyClick(option, Qt::Key_Return);
        QTest::keyClick(option, Qt::Key_Enter);
        EXPECT_TRUE(dialog.isVisible());

        // QDialog maps Escape to reject(), so the same focused option now closes the dialog as
        // Rejected.
        QTest::keyClick(option, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    give(0, 1, 1);
    {
        // Enter on the focused OK button presses it.
        ServerOptionsDialog dialog(given);
        dialog.show();
        clickControl(dialog, "OptionSerial_2");
        auto *ok = control<QPushButton>(dialog, u"Command1"_s);
        ok->setFocus();
        // Return on a focused push button clicks it even though the button is not default.
        QTest::keyClick(ok, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Only serial changed, from 1 to 2; multi and TCP keep the given 0 and 1.
        expectOptions(dialog.options(), 0, 2, 1);
    }
}

} // namespace
