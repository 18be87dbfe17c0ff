/*
 * Tests ClientOptionsDialog, which is built from a SessionOptions value, edited by clicking its
 * named controls, and read back through options(). The fixture keeps one SessionOptions in
 * `given`, and give() sets its two fields before each dialog is built. Command1 (OK) accepts and
 * Command2 (Cancel) rejects. Neither button is the default, so Enter does nothing unless a button
 * has focus, and Esc triggers OK rather than Cancel.
 */
#include "DialogTestSupport.h"

#include "dialogs/ClientOptionsDialog.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ClientOptionsDialogTest : ::testing::Test
{
    // Only ClientOptions and ConnectOnVirtualOpen are set; ReopenDevice and Rfc2217 keep whatever
    // `given` already holds.
    void give(int clientOptions, int connectOnVirtualOpen)
    {
        given.ClientOptions = clientOptions;
        given.ConnectOnVirtualOpen = connectOnVirtualOpen;
    }
    static void expectOptions(const SessionOptions &o, int clientOptions, int connectOnVirtualOpen)
    {
        EXPECT_EQ(o.ClientOptions, clientOptions);
        EXPECT_EQ(o.ConnectOnVirtualOpen, connectOnVirtualOpen);
    }

    SessionOptions given;
};

TEST_F(ClientOptionsDialogTest, OkReturnsTheEditedValues)
{
    give(2, 1);
    {
        ClientOptionsDialog dialog(given);
        dialog.show();
        clickControl(dialog, "Command1");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        expectOptions(dialog.options(), 2, 1);
        // ReopenDevice 1 and Rfc2217 0 come from the untouched fields of `given`, since give()
        // never sets them.
        EXPECT_EQ(dialog.options().ReopenDevice, 1);
        EXPECT_EQ(dialog.options().Rfc2217, 0);
    }
    give(0, 0);
    {
        ClientOptionsDialog dialog(given);
        dialog.show();
        // Option1_1 selects ClientOptions 1, and each check box flips its value:
        // ConnectOnVirtualOpen 0→1, ReopenDevice 1→0, Rfc2217 0→1.
        clickControl(dialog, "Option1_1");
        clickControl(dialog, "chkConnectOnVirtualPort");
        clickControl(dialog, "chkReopenDevice");
        clickControl(dialog, "chkRfc2217");
        clickControl(dialog, "Command1");
        expectOptions(dialog.options(), 1, 1);
        EXPECT_EQ(dialog.options().ReopenDevice, 0);
        EXPECT_EQ(dialog.options().Rfc2217, 1);
    }
    give(1, 1);
    {
        ClientOptionsDialog dialog(given);
        dialog.show();
        clickControl(dialog, "Option1_2");
        clickControl(dialog, "chkConnectOnVirtualPort");
        clickControl(dialog, "Command1");
        expectOptions(dialog.options(), 2, 0);
    }
    // Values of 4 and 3 match no control, so accepting without any edit reads both back as 0.
    give(4, 3);
    {
        ClientOptionsDialog dialog(given);
        dialog.accept();
        expectOptions(dialog.options(), 0, 0);
    }
}

TEST_F(ClientOptionsDialogTest, CancelRejects)
{
    give(2, 1);
    ClientOptionsDialog dialog(given);
    dialog.show();
    clickControl(dialog, "Option1_0");
    clickControl(dialog, "chkConnectOnVirtualPort");
    // Cancel after edits still rejects and closes the dialog.
    clickControl(dialog, "Command2");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ClientOptionsDialogTest, EscPressesOkAndEnterOnlyAFocusedButton)
{
    give(0, 0);
    {
        ClientOptionsDialog dialog(given);
        dialog.show();
        // No default button means Return and Enter on the radio button below must leave the dialog
        // open.
        EXPECT_FALSE(control<QPushButton>(dialog, u"Command1"_s)->isDefault());
        EXPECT_FALSE(control<QPushButton>(dialog, u"Command2"_s)->isDefault());

        auto *option = control<QRadioButton>(dialog, u"Option1_2"_s);
        option->setFocus();
        clickControl(dialog, "Option1_2");
        QTest::keyClick(option, Qt::Key_Return);
        QTest::keyClick(option, Qt::Key_Enter);
        EXPECT_TRUE(dialog.isVisible());

        // OK carries the cancel-button role here: Esc keeps the edit.
        QTest::keyClick(option, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Option1_2 gives 2, and ConnectOnVirtualOpen keeps the 0 from give(0, 0).
        expectOptions(dialog.options(), 2, 0);
    }
    give(1, 1);
    {
        // Enter on the focused Cancel button presses Cancel.
        ClientOptionsDialog dialog(given);
        dialog.show();
        auto *cancel = control<QPushButton>(dialog, u"Command2"_s);
        cancel->setFocus();
        // Return on a focused push button presses that button, so the focused Cancel rejects.
        QTest::keyClick(cancel, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
}

} // namespace
