/*
 * Table-driven checks shared by the client, server and login option dialogs. open<Dialog> builds
 * and shows one dialog and returns it with a callback that reads its options(), so a row can name
 * its dialog through an Opener pointer and drive it only by control names. The first test clicks
 * and retypes controls, presses the row's OK button and compares every SessionOptions field as one
 * joined string. The second test checks Enter, Escape, focused buttons and closing through the
 * window frame for each dialog.
 */
#include "DialogTestSupport.h"

#include "dialogs/ClientOptionsDialog.h"
#include "dialogs/LoginOptionsDialog.h"
#include "dialogs/ServerOptionsDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One of the three dialogs that edit a session's options, shown.
struct OpenDialog
{
    // The options callback holds a plain pointer to the same object, so it can be called only
    // while this unique_ptr keeps the dialog alive.
    std::unique_ptr<QDialog> dialog;
    std::function<SessionOptions()> options;
};
using Opener = OpenDialog (*)(const SessionOptions &);

template <typename Dialog> OpenDialog open(const SessionOptions &given)
{
    // The address is taken before the unique_ptr moves into the result; the object itself stays
    // where it is, so shown remains valid for as long as OpenDialog owns it.
    auto dialog = std::make_unique<Dialog>(given);
    dialog->show();
    const Dialog *shown = dialog.get();
    return { std::move(dialog), [shown] { return shown->options(); } };
}

// Flattens all eight numeric fields and four prompt strings into one '|'-joined string, so a
// failed EXPECT_EQ prints every field; kLogin, for example, ends in "|Username:||Password:|".
std::string fields(const SessionOptions &o)
{
    QStringList all;
    for (int value : { o.AllowMultiConnect, o.ServerSerialOptions, o.ServerTCPOptions, o.ClientOptions,
                       o.ConnectOnVirtualOpen, o.ReopenDevice, o.Rfc2217, o.Trace })
        all << QString::number(value);
    all << o.UserPrompt << o.UserPromptResponse << o.PasswordPrompt << o.PasswordPromptResponse;
    return all.join(u'|').toStdString();
}

// Selecting everything and deleting it before typing makes the new text replace the old instead of
// appending to it; an empty text leaves the box empty, because keyClicks then sends nothing.
void retype(const QWidget &dialog, const char *name, const QString &text)
{
    auto *box = control<QLineEdit>(dialog, QString::fromLatin1(name));
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// The designated initializers leave every other field at SessionOptions' defaults.
const SessionOptions kLogin{ .UserPrompt = u"Username:"_s, .PasswordPrompt = u"Password:"_s };

TEST(SessionOptionsDialogsTest, OkReturnsWhatIsShownWithTheEditsAndKeepsWhatTheDialogDoesNotEdit)
{
    // A row holds the dialog to open, the starting options, the controls to click in order, the
    // (box, text) pairs to retype, the OK button's name and the full options expected back.
    struct Row
    {
        const char *label;
        Opener open;
        SessionOptions given;
        std::vector<const char *> clicks;
        std::vector<std::pair<const char *, QString>> typed;
        const char *ok;
        SessionOptions expected;
    };
    // Rows given {} start from default-built options. Fields a dialog does not edit must come back
    // unchanged: AllowMultiConnect and UserPrompt in "client unchanged", ClientOptions in "server
    // unchanged" and "login blanks".
    const Row rows[] = {
        { "client unchanged", open<ClientOptionsDialog>,
          { .AllowMultiConnect = 1, .ClientOptions = 2, .ConnectOnVirtualOpen = 1, .UserPrompt = u"u"_s },
          {}, {}, "Command1",
          { .AllowMultiConnect = 1, .ClientOptions = 2, .ConnectOnVirtualOpen = 1, .UserPrompt = u"u"_s } },
        { "client every control", open<ClientOptionsDialog>, {},
          { "Option1_1", "chkConnectOnVirtualPort", "chkReopenDevice", "chkRfc2217", "chkTrace" }, {}, "Command1",
          { .ClientOptions = 1, .ConnectOnVirtualOpen = 1, .ReopenDevice = 0, .Rfc2217 = 1, .Trace = 1 } },
        { "client unchecked", open<ClientOptionsDialog>,
          { .ClientOptions = 1, .ConnectOnVirtualOpen = 1, .Rfc2217 = 1, .Trace = 1 },
          { "Option1_2", "chkConnectOnVirtualPort", "chkRfc2217", "chkTrace" }, {}, "Command1",
          { .ClientOptions = 2 } },
        // Values no control stands for come back as what was shown.
        { "client unknown values", open<ClientOptionsDialog>, { .ClientOptions = 4, .ConnectOnVirtualOpen = 3 },
          {}, {}, "Command1", {} },
        { "server unchanged", open<ServerOptionsDialog>,
          { .AllowMultiConnect = 1, .ServerSerialOptions = 2, .ServerTCPOptions = 1, .ClientOptions = 2 },
          {}, {}, "Command1",
          { .AllowMultiConnect = 1, .ServerSerialOptions = 2, .ServerTCPOptions = 1, .ClientOptions = 2 } },
        // The two groups do not clear each other.
        { "server every control", open<ServerOptionsDialog>, { .AllowMultiConnect = 1 },
          { "OptionSerial_1", "OptionTCP_2", "chkMultiClients", "chkReopenDevice", "chkRfc2217", "chkTrace" }, {},
          "Command1", { .ServerSerialOptions = 1, .ServerTCPOptions = 2, .ReopenDevice = 0, .Rfc2217 = 1, .Trace = 1 } },
        { "server other options", open<ServerOptionsDialog>, { .ServerSerialOptions = 1, .ServerTCPOptions = 2 },
          { "OptionSerial_2", "OptionTCP_1", "chkMultiClients" }, {}, "Command1",
          { .AllowMultiConnect = 1, .ServerSerialOptions = 2, .ServerTCPOptions = 1 } },
        { "server unknown values", open<ServerOptionsDialog>,
          { .AllowMultiConnect = 5, .ServerSerialOptions = 9, .ServerTCPOptions = -3 }, {}, {}, "Command1", {} },
        { "login unchanged", open<LoginOptionsDialog>, kLogin, {}, {}, "btnOK", kLogin },
        { "login blanks and punctuation kept", open<LoginOptionsDialog>, { .ClientOptions = 1, .UserPrompt = u"x"_s },
          {},
          { { "txtUserPrompt", u"  User name? "_s }, { "txtUserPromptResponse", u"admin , root"_s },
            { "txtPasswordPrompt", u"Pass-word: "_s }, { "txtPasswordPromptResponse", u" p@ss w0rd; "_s } },
          "btnOK",
          { .ClientOptions = 1, .UserPrompt = u"  User name? "_s, .UserPromptResponse = u"admin , root"_s,
            .PasswordPrompt = u"Pass-word: "_s, .PasswordPromptResponse = u" p@ss w0rd; "_s } },
        { "login emptied", open<LoginOptionsDialog>, kLogin, {},
          { { "txtUserPrompt", QString() }, { "txtPasswordPrompt", QString() } }, "btnOK", {} },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // A fresh dialog per row; it is destroyed when shown goes out of scope at the end of the
        // iteration.
        OpenDialog shown = row.open(row.given);
        for (const char *name : row.clicks)
            clickControl(*shown.dialog, name);
        for (const auto &[name, text] : row.typed)
            retype(*shown.dialog, name, text);
        // Clicks come before typing, and OK always comes last, so options() reads the final state.
        clickControl(*shown.dialog, row.ok);
        EXPECT_EQ(shown.dialog->result(), QDialog::Accepted);
        EXPECT_FALSE(shown.dialog->isVisible());
        // Comparing the whole struct catches a dialog that resets a field it never shows, not only
        // a wrong value in a field it edits.
        EXPECT_EQ(fields(shown.options()), fields(row.expected));
    }
}

// None has a default button: Enter presses only a focused push button, and
// Esc presses OK in the client dialog (leaving keeps the edits), Cancel in
// the server dialog and nothing in the login dialog, which has no cancel
// role. Cancel, pressed with Enter once it has the focus, and the window
// frame reject.
TEST(SessionOptionsDialogsTest, EnterPressesOnlyAFocusedButtonEscIsEachDialogsOwnAndCancelRejects)
{
    // esc holds the result that Escape must produce, or nullopt when Escape must leave the dialog
    // open.
    struct Row
    {
        const char *label;
        Opener open;
        const char *field, *ok, *cancel;
        std::optional<QDialog::DialogCode> esc;
    };
    const Row rows[] = {
        { "client", open<ClientOptionsDialog>, "Option1_2", "Command1", "Command2", QDialog::Accepted },
        { "server", open<ServerOptionsDialog>, "OptionTCP_2", "Command1", "Command2", QDialog::Rejected },
        { "login", open<LoginOptionsDialog>, "txtUserPrompt", "btnOK", "btnCancel", std::nullopt },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        {
            // Each row starts from default options. The focused field is not a push button, so
            // Enter could only act through a default button, and none exists.
            OpenDialog shown = row.open({});
            auto *field = control<QWidget>(*shown.dialog, QString::fromLatin1(row.field));
            field->setFocus();
            for (const char *name : { row.ok, row.cancel })
                EXPECT_FALSE(control<QPushButton>(*shown.dialog, QString::fromLatin1(name))->isDefault()) << name;
            QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClick(field, Qt::Key_Enter);
            EXPECT_TRUE(shown.dialog->isVisible());
            QTest::keyClick(field, Qt::Key_Escape);
            // For login, esc is nullopt: the dialog must still be visible, and its result is not
            // checked.
            EXPECT_EQ(shown.dialog->isVisible(), !row.esc.has_value());
            if (row.esc)
                EXPECT_EQ(shown.dialog->result(), *row.esc);
        }
        // A fresh dialog per button: Return on focused OK must give Accepted, and Return on
        // focused Cancel must give Rejected.
        for (const auto &[button, result] : { std::pair(row.ok, QDialog::Accepted), std::pair(row.cancel, QDialog::Rejected) }) {
            OpenDialog shown = row.open({});
            auto *focused = control<QPushButton>(*shown.dialog, QString::fromLatin1(button));
            focused->setFocus();
            QTest::keyClick(focused, Qt::Key_Return);
            EXPECT_FALSE(shown.dialog->isVisible()) << button;
            EXPECT_EQ(shown.dialog->result(), result) << button;
        }
        OpenDialog closed = row.open({});
        // close() returns true when the close was accepted, and a QDialog closed this way reports
        // Rejected.
        EXPECT_TRUE(closed.dialog->close());
        EXPECT_FALSE(closed.dialog->isVisible());
        EXPECT_EQ(closed.dialog->result(), QDialog::Rejected);
    }
}

} // namespace
