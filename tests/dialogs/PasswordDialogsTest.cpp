/*
 * Tests SetPasswordDialog and EnterPasswordDialog. SetPasswordDialog writes to the shared
 * GlobalOptions::global().Password, which the fixture saves when it is built and restores when it
 * is destroyed. It stores a new password only when both boxes match exactly; a mismatch shows one
 * message and keeps the dialog open, and two empty boxes store an empty password.
 * EnterPasswordDialog returns the typed text, or no value when cancelled, and never touches the
 * stored password.
 */
#include "DialogTestSupport.h"
#include "support/UserDialogsRecorder.h"

#include "config/GlobalOptions.h"
#include "dialogs/PasswordDialogs.h"
#include "localisation/ResourceStrings.h"

#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct PasswordDialogsTest : ::testing::Test
{
    // Restoring here keeps each test's changes to the process-wide password from reaching later
    // tests.
    ~PasswordDialogsTest() override { GlobalOptions::global().Password = m_savedPassword; }

    QString &password() { return GlobalOptions::global().Password; }

    // Centred on the screen, with every password box masked.
    static void expectCentredAndMasked(const QWidget &dialog)
    {
        const QRect screen = dialog.screen()->geometry();
        // Integer centring: on a screen 1920 wide at x 0, a dialog 400 wide is expected at x
        // (1920−400)/2 = 760.
        EXPECT_EQ(dialog.pos(), QPoint(screen.x() + (screen.width() - dialog.width()) / 2,
                                       screen.y() + (screen.height() - dialog.height()) / 2));
        for (QLineEdit *box : dialog.findChildren<QLineEdit *>()) {
            EXPECT_EQ(box->echoMode(), QLineEdit::Password);
            EXPECT_EQ(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), u'*');
        }
    }

    // Leaves by a button, or by Esc or Enter in the first box.
    static void leave(QWidget &dialog, const char *how)
    {
        auto *box = control<QLineEdit>(dialog, u"Text1"_s);
        // `how` is matched by content; any value other than "Esc" or "Enter" is treated as a
        // button name.
        if (qstrcmp(how, "Esc") == 0)
            QTest::keyClick(box, Qt::Key_Escape);
        else if (qstrcmp(how, "Enter") == 0)
            QTest::keyClick(box, Qt::Key_Return);
        else
            clickControl(dialog, how);
    }

    UserDialogsRecorder messages;

private:
    // This is read when the fixture is built, before any test body changes the password.
    QString m_savedPassword = GlobalOptions::global().Password;
};

TEST_F(PasswordDialogsTest, SetPasswordStoresOnlyAConfirmedEntryAndBothBoxesEmptiedRemoveTheProtection)
{
    password() = u"old"_s;
    {
        SetPasswordDialog dialog;
        dialog.show();
        expectCentredAndMasked(dialog);
        auto *text1 = control<QLineEdit>(dialog, u"Text1"_s);
        auto *text2 = control<QLineEdit>(dialog, u"Text2"_s);
        text1->clear();
        text2->clear();
        QTest::keyClicks(text1, u"Secret"_s);
        // A difference in case alone is a mismatch, so the password stays "old" and both entries
        // stay in their boxes.
        QTest::keyClicks(text2, u"secret"_s); // differs in case only
        clickControl(dialog, "Command1");
        ASSERT_EQ(messages.messages.size(), 1);
        EXPECT_EQ(messages.messages[0].text, LoadResString(5110));
        EXPECT_EQ(messages.messages[0].title, u"Velloca"_s);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(text1->text(), u"Secret"_s);
        EXPECT_EQ(text2->text(), u"secret"_s);
        EXPECT_EQ(password(), u"old"_s);

        text2->clear();
        QTest::keyClicks(text2, u"Secret"_s);
        QTest::keyClick(text2, Qt::Key_Return); // Enter presses the default button
        EXPECT_EQ(messages.messages.size(), 1);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(password(), u"Secret"_s);
    }
    struct Row
    {
        const char *typed; // into both boxes; nothing: left as shown
        const char *leave;
        QString stored;
    };
    // Rows: leaving the shown text and pressing OK keeps "old", Cancel and Esc keep "old" despite
    // the typed text, and emptying both boxes then pressing OK stores an empty password.
    const Row rows[] = { { nullptr, "Command1", u"old"_s }, { "new", "Command2", u"old"_s },
                         { "new", "Esc", u"old"_s }, { "", "Command1", QString() } };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << (row.typed ? row.typed : "(as shown)") << ' ' << row.leave);
        password() = u"old"_s;
        SetPasswordDialog dialog;
        dialog.show();
        for (const QString name : { u"Text1"_s, u"Text2"_s }) {
            if (row.typed)
                control<QLineEdit>(dialog, name)->setText(QString::fromLatin1(row.typed));
        }
        leave(dialog, row.leave);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(password(), row.stored);
    }
    // Across all rows only the earlier case mismatch produced a message.
    EXPECT_EQ(messages.messages.size(), 1);
}

TEST_F(PasswordDialogsTest, EnterPasswordReturnsTheEntryOrNothingForCancel)
{
    password() = u"not shown"_s;
    struct Row
    {
        const char *typed;
        const char *leave;
        std::optional<QString> entered;
    };
    // An empty entry is still an entry.
    const Row rows[] = { { "My Pass 1", "Command1", u"My Pass 1"_s }, { "", "Enter", QString() },
                         { "typed", "Command2", std::nullopt }, { "typed", "Esc", std::nullopt } };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.leave);
        EnterPasswordDialog dialog;
        dialog.show();
        EXPECT_TRUE(control<QLineEdit>(dialog, u"Text1"_s)->text().isEmpty());
        QTest::keyClicks(control<QLineEdit>(dialog, u"Text1"_s), QString::fromLatin1(row.typed));
        expectCentredAndMasked(dialog);
        leave(dialog, row.leave);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.enteredPassword(), row.entered);
    }
    // Entering a password leaves the stored one alone and shows no message.
    EXPECT_EQ(password(), u"not shown"_s);
    EXPECT_TRUE(messages.messages.isEmpty());
}

} // namespace
