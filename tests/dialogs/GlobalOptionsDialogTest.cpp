/*
 * Tests GlobalOptionsDialog, which is built from a GlobalOptions value and read back through
 * options(). Its controls are the command line Text1, the check boxes Check1, Check2 and
 * chkLoadWithWindows, the editable packet-size box Combo1, and the ping lists Combo2 and Combo3.
 * fields() flattens every checked value into one string, so a failed comparison shows all of them
 * together. The tests cover each way of closing the dialog, typed packet sizes, list indexes with
 * no matching entry, and the Browse button answered through UserDialogsRecorder.
 */
#include "DialogTestSupport.h"

#include "config/GlobalOptions.h"
#include "dialogs/GlobalOptionsDialog.h"
#include "support/UserDialogsRecorder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every option this dialog edits; the password is there to show that the
// dialog leaves it alone.
GlobalOptions someOptions()
{
    GlobalOptions o;
    o.OnErrorRunApp = u"/usr/bin/logger -t velloca \"session error\""_s;
    o.Password = u"secret"_s;
    o.LogErrors = 1;
    o.PacketSize = 1500;
    o.PingEnabled = 1;
    o.PingFrequency = 3;
    o.PingTimeout = 9;
    o.LoadWithWindows = 1;
    return o;
}

// The password is included so that any change the dialog makes to it shows up in the comparison.
std::string fields(const GlobalOptions &o)
{
    QStringList all { o.OnErrorRunApp, o.Password };
    for (int value : { o.LogErrors, o.PacketSize, o.PingEnabled, o.PingFrequency, o.PingTimeout, o.LoadWithWindows })
        all << QString::number(value);
    return all.join(u'|').toStdString();
}

QComboBox *list(const QWidget &dialog, const char *name)
{
    return control<QComboBox>(dialog, QString::fromLatin1(name));
}
QLineEdit *commandLine(const QWidget &dialog)
{
    return control<QLineEdit>(dialog, u"Text1"_s);
}

// Replaces the text of the packet-size box by typing, as a user does.
void typePacketSize(QWidget &dialog, const QString &text)
{
    // Combo1 is editable, so its line edit exists; typing goes into that edit rather than the
    // combo box.
    QLineEdit *edit = list(dialog, "Combo1")->lineEdit();
    ASSERT_NE(edit, nullptr);
    // Completion only acts on the box that has the focus.
    dialog.activateWindow();
    // Focus can only be given once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    // Select-all then Backspace empties the old text, so the typed text replaces it instead of
    // being added to it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

TEST(GlobalOptionsDialogTest, OkReturnsEveryEditEnterInATextBoxPressesItAndEveryOtherWayOutRejects)
{
    GlobalOptions edited = someOptions();
    edited.OnErrorRunApp = u"/bin/true"_s;
    edited.LogErrors = 0;
    edited.PingEnabled = 0;
    edited.LoadWithWindows = 0;
    edited.PacketSize = 700;
    edited.PingFrequency = 0;
    edited.PingTimeout = 19;
    // Each entry is a way to close the dialog and the result it should give; options() is expected
    // to return the edits whatever the result.
    const std::pair<std::function<void(GlobalOptionsDialog &)>, QDialog::DialogCode> ways[] = {
        { [](GlobalOptionsDialog &dialog) { clickControl(dialog, "Command2"); }, QDialog::Accepted },
        { [](GlobalOptionsDialog &dialog) { clickControl(dialog, "Command3"); }, QDialog::Rejected },
        { [](GlobalOptionsDialog &dialog) { QTest::keyClick(commandLine(dialog), Qt::Key_Escape); }, QDialog::Rejected },
        { [](GlobalOptionsDialog &dialog) { EXPECT_TRUE(dialog.close()); }, QDialog::Rejected },
        { [](GlobalOptionsDialog &dialog) { QTest::keyClick(commandLine(dialog), Qt::Key_Return); }, QDialog::Accepted },
    };
    int way = 0;
    for (const auto &[leave, result] : ways) {
        SCOPED_TRACE(way++);
        GlobalOptionsDialog dialog(someOptions());
        dialog.show();
        // Command2 is the default button, which is why Return in the text box counts as
        // acceptance.
        EXPECT_TRUE(control<QPushButton>(dialog, u"Command2"_s)->isDefault());
        commandLine(dialog)->setText(u"/bin/true"_s);
        // These three clicks turn the 1s from someOptions() into the 0s in `edited`.
        clickControl(dialog, "Check1");
        clickControl(dialog, "Check2");
        clickControl(dialog, "chkLoadWithWindows");
        typePacketSize(dialog, u"700"_s);
        // For these lists the index equals the stored value: index 0 gives a frequency of 0, and
        // index 19 gives a timeout of 19.
        list(dialog, "Combo2")->setCurrentIndex(0);
        list(dialog, "Combo3")->setCurrentIndex(19);
        leave(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), result);
        EXPECT_EQ(fields(dialog.options()), fields(edited));
    }
    // A stored 700 that is not a list entry still appears as the box's text.
    GlobalOptionsDialog reopened(edited);
    EXPECT_EQ(list(reopened, "Combo1")->currentText(), u"700"_s);
}

TEST(GlobalOptionsDialogTest, TypedPacketSizesStayTextUntilOkAndNeverJoinTheList)
{
    struct Row
    {
        const char *typed;
        qint32 stored;
    };
    // No completion from the list: "1" stays 1, not "100".
    const Row rows[] = { { "1", 1 }, { "10", 10 }, { " 4000 ", 4000 }, { "12000", 2000 }, { "abc", 2000 } };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        GlobalOptionsDialog dialog(someOptions());
        dialog.show();
        typePacketSize(dialog, QString::fromLatin1(row.typed));
        EXPECT_EQ(list(dialog, "Combo1")->currentText(), QString::fromLatin1(row.typed));
        // Enter in the box neither adds the size to the list nor stops there.
        QTest::keyClick(list(dialog, "Combo1")->lineEdit(), Qt::Key_Enter);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.options().PacketSize, row.stored);
        // Seven entries before and after, so the typed size is never added to the list.
        EXPECT_EQ(list(dialog, "Combo1")->count(), 7);
    }
    GlobalOptionsDialog dialog(someOptions());
    // Picking list entry 3 stores 500, read from the entry's text.
    list(dialog, "Combo1")->setCurrentIndex(3);
    EXPECT_EQ(dialog.options().PacketSize, 500);
}

TEST(GlobalOptionsDialogTest, UnknownListIndexesShowNoSelectionAndSurviveOkUnlessPicked)
{
    // A hand-edited configuration file; -1 is what OK stores for no selection.
    for (const auto &[frequency, timeout] : { std::pair(14, 20), std::pair(-1, -1), std::pair(99, -7) }) {
        SCOPED_TRACE(testing::Message() << frequency << ' ' << timeout);
        GlobalOptions options = someOptions();
        options.PingFrequency = frequency;
        options.PingTimeout = timeout;
        GlobalOptionsDialog dialog(options);
        for (const char *name : { "Combo2", "Combo3" }) {
            EXPECT_EQ(list(dialog, name)->currentIndex(), -1);
            EXPECT_EQ(list(dialog, name)->currentText(), QString());
        }
        // With no pick, options() returns the original frequency and timeout unchanged, including
        // the negative ones.
        EXPECT_EQ(fields(dialog.options()), fields(options));
    }
    // Picking an entry in one list stores it; the other list keeps its value.
    GlobalOptions options = someOptions();
    options.PingFrequency = 20;
    options.PingTimeout = 25;
    GlobalOptionsDialog dialog(options);
    dialog.show();
    QComboBox *frequency = list(dialog, "Combo2");
    // From no selection, the first Down selects index 0 and the second selects index 1, so the
    // frequency becomes 1 while the timeout keeps 25.
    QTest::keyClick(frequency, Qt::Key_Down);
    EXPECT_EQ(frequency->currentIndex(), 0);
    QTest::keyClick(frequency, Qt::Key_Down);
    options.PingFrequency = 1;
    EXPECT_EQ(fields(dialog.options()), fields(options));
}

TEST(GlobalOptionsDialogTest, BrowsePutsTheChosenPathInTheCommandLine)
{
    UserDialogsRecorder boxes;
    GlobalOptionsDialog dialog(someOptions());
    dialog.show();
    // Cancelled, or no name: the command line stays.
    for (const std::optional<QString> &answer : { std::optional<QString>(), std::optional<QString>(QString()) }) {
        boxes.fileAnswer = answer;
        clickControl(dialog, "Command1");
        EXPECT_EQ(commandLine(dialog)->text(), someOptions().OnErrorRunApp);
    }
    // Each click records one request, even when the answer is cancelled.
    ASSERT_EQ(boxes.files.size(), 2);
    const UserDialogs::FileRequest &request = boxes.files.constFirst();
    EXPECT_EQ(request.parent, &dialog);
    EXPECT_FALSE(request.save); // an open box: only existing files
    EXPECT_TRUE(request.filter.endsWith(u"(*)"_s)) << qPrintable(request.filter);

    // A path with blanks goes in as returned, without quotes.
    boxes.fileAnswer = u"/opt/alarm tools/notify"_s;
    clickControl(dialog, "Command1");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.options().OnErrorRunApp, u"/opt/alarm tools/notify"_s);
}

} // namespace
