/*
 * Runs the program's forms through two checks. The first requires that every caption, menu text,
 * tooltip and recorded message or input box reads as Japanese while Japanese is active. The second
 * requires that no named control sticks out of its parent: at a form's minimum size, at a larger
 * size, or in a main window whose sessions are tiled or cascaded. allDialogs builds each dialog
 * fresh, untranslatedTexts gathers a form's texts and judges them with looksUntranslated (which
 * relies on isName), and clippedControls compares each control's geometry with its parent's
 * rectangle. The fixture keeps a program folder and a box recorder alive for each test.
 */
#include "dialogs/AboutDialog.h"
#include "dialogs/ClientOptionsDialog.h"
#include "dialogs/GlobalOptionsDialog.h"
#include "dialogs/LoginOptionsDialog.h"
#include "dialogs/PasswordDialogs.h"
#include "dialogs/SerialDevicesDialog.h"
#include "dialogs/ServerOptionsDialog.h"
#include "nettools/PingDialog.h"
#include "nettools/ResolveDialog.h"
#include "platform/IcmpStatus.h"
#include "shell/MainWindow.h"
#include "shell/SessionWindow.h"
#include "support/ProgramFolderScope.h"
#include "support/UiLanguageScope.h"
#include "support/UserDialogsRecorder.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Every form of the program, made fresh.
std::vector<std::unique_ptr<QWidget>> allDialogs()
{
    // Each dialog gets default options, an empty device map or no arguments, so the texts checked
    // are those of a form as first opened.
    std::vector<std::unique_ptr<QWidget>> forms;
    forms.push_back(std::make_unique<GlobalOptionsDialog>(GlobalOptions()));
    forms.push_back(std::make_unique<ServerOptionsDialog>(SessionOptions()));
    forms.push_back(std::make_unique<ClientOptionsDialog>(SessionOptions()));
    forms.push_back(std::make_unique<LoginOptionsDialog>(SessionOptions()));
    forms.push_back(std::make_unique<SetPasswordDialog>());
    forms.push_back(std::make_unique<EnterPasswordDialog>());
    forms.push_back(std::make_unique<AboutDialog>());
    forms.push_back(std::make_unique<PingDialog>());
    forms.push_back(std::make_unique<ResolveDialog>());
    forms.push_back(std::make_unique<SerialDevicesDialog>(QHash<int, QString>(), QString::fromLatin1(kSerialByIdFolder)));
    return forms;
}

// Names, units and numbers stay as they are in every language.
bool isName(const QString &word)
{
    // Words are compared whole and with case: "Ping" passes, "ping" does not.
    static const QStringList names { u"COM"_s, u"TCP"_s, u"IP"_s, u"UDP"_s, u"Velloca"_s, u"RS"_s, u"Xon"_s,
        u"Xoff"_s, u"RTS"_s, u"CTS"_s, u"DTR"_s, u"Ping"_s, u"OK"_s, u"Qt"_s, u"ms"_s, u"I"_s, u"O"_s,
        u"ErrorLog"_s, u"txt"_s, u"IPv"_s, u"Web"_s, u"ASCII"_s, u"Opto"_s };
    return names.contains(word);
}

// A text a Japanese user would read as English: a word of Latin letters
// that is not a name, in a text without a single Japanese character.
bool looksUntranslated(QString text)
{
    // Ampersands mark accelerators, so "&Ping" is checked as "Ping".
    text.remove(u'&');
    static const QRegularExpression japanese(u"[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"_s);
    // Accelerator letters stand alone; paths and addresses are names.
    static const QRegularExpression word(u"[A-Za-z]{2,}"_s);
    // One Japanese character clears the whole text. "TCP/IP Status" contains a space, so its words
    // are still checked: TCP and IP are names, Status is not, and the text counts as untranslated.
    if (text.contains(japanese) || (!text.contains(u' ') && text.contains(u'/')))
        return false;
    // Runs of at least two Latin letters are the words; single letters never match.
    for (const QRegularExpressionMatch &match : word.globalMatch(text)) {
        if (!isName(match.captured()))
            return true;
    }
    return false;
}

QStringList untranslatedTexts(QWidget *form)
{
    QStringList texts { form->windowTitle() };
    // Menu texts and tooltips are designed as the number of their string.
    QStringList identifiers;
    for (QWidget *widget : form->findChildren<QWidget *>()) {
        // Hidden controls and Qt's internal children, whose object names start with qt_, are never
        // seen by a user, so their texts are skipped.
        if (!widget->isVisibleTo(form) || widget->objectName().startsWith(u"qt_"_s))
            continue;
        // Every tooltip goes to the identifier list, empty ones included; the isEmpty test below
        // drops those.
        identifiers << widget->toolTip();
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        else if (auto *result = qobject_cast<QLineEdit *>(widget); result && result->isReadOnly())
            texts << result->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
        else if (auto *group = qobject_cast<QGroupBox *>(widget))
            texts << group->title();
        else if (auto *tree = qobject_cast<QTreeWidget *>(widget)) {
            for (int column = 0; column < tree->columnCount(); ++column)
                texts << tree->headerItem()->text(column);
        } else if (auto *box = qobject_cast<QComboBox *>(widget); box && !box->isEditable()) {
            for (int entry = 0; entry < box->count(); ++entry)
                texts << box->itemText(entry);
        }
    }
    // Menus are searched apart from widgets, and only visible actions count, so the text of a
    // hidden entry is never reported.
    for (QMenu *menu : form->findChildren<QMenu *>()) {
        identifiers << menu->title();
        for (QAction *action : menu->actions()) {
            if (action->isVisible())
                identifiers << action->text();
        }
    }
    QStringList found;
    for (const QString &text : std::as_const(identifiers)) {
        // A leading digit means a string number was never replaced, e.g. a menu still titled
        // "2102".
        if (!text.isEmpty() && text.front().isDigit())
            found << form->objectName() + u": "_s + text;
    }
    // Identifiers are also searched for English words, so a text that was replaced but is still
    // English is reported too.
    texts += identifiers;
    for (const QString &text : std::as_const(texts)) {
        if (looksUntranslated(text))
            found << form->objectName() + u": "_s + text;
    }
    return found;
}

// Every visible control lies inside the control that holds it.
QStringList clippedControls(QWidget *form)
{
    QStringList clipped;
    for (QWidget *widget : form->findChildren<QWidget *>()) {
        QWidget *parent = widget->parentWidget();
        // Unnamed widgets, separate windows and Qt's internal children are skipped; only the
        // program's own named controls are judged.
        if (!widget->isVisibleTo(form) || widget->isWindow() || widget->objectName().isEmpty()
            || widget->objectName().startsWith(u"qt_"_s))
            continue;
        // Geometry is in the parent's coordinates, so the parent's rect(), starting at the origin,
        // is the frame to compare with.
        if (!parent->rect().contains(widget->geometry()))
            clipped << form->objectName() + u": "_s + widget->objectName();
    }
    return clipped;
}

class FormsTest : public ::testing::Test
{
protected:
    // Both live for the whole test; the recorder's inputs and messages are read after the main
    // window has run.
    ProgramFolderScope folder;
    UserDialogsRecorder boxes;
};

TEST_F(FormsTest, EveryFormAndMenuIsTranslatedIntoJapanese)
{
    // The environment variable is set along with the language scope, and unset at the end.
    qputenv("LANG", "ja_JP.UTF-8");
    UiLanguageScope japanese(UiLanguage::Japanese);
    MainWindow window { QString() };
    window.runStartUpNow();
    ASSERT_EQ(window.sessionWindows().size(), 1);
    SessionWindow *session = window.sessionWindows()[0];
    // Opens the Set Window Name input box, so its recorded title and prompt are checked too.
    session->Command3_Click();
    QStringList found = untranslatedTexts(&window);
    found += untranslatedTexts(session);
    QStringList asked;
    for (const auto &input : std::as_const(boxes.inputs))
        asked << input.title << input.prompt;
    for (const auto &message : std::as_const(boxes.messages))
        asked << message.title << message.text;
    for (const QString &text : std::as_const(asked)) {
        if (looksUntranslated(text))
            found << u"box: "_s + text;
    }
    for (const auto &form : allDialogs())
        found += untranslatedTexts(form.get());
    // A ping result names its status in words.
    PingDialog ping;
    // A host under the reserved .invalid domain cannot resolve, so the dialog ends showing a
    // failure status; up to 30 seconds are allowed.
    ping.findChild<QLineEdit *>(u"Text1"_s)->setText(u"no-such-host.invalid"_s);
    ping.findChild<QPushButton *>(u"Command1"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !ping.isBusy(); }, 30000));
    found += untranslatedTexts(&ping);
    EXPECT_EQ(GetStatusCode(-1, 500), u"-1   [Bad IP Format]"_s) << "the error log keeps the English name";
    EXPECT_TRUE(found.isEmpty()) << qPrintable(found.join(u'\n'));
    qunsetenv("LANG");
}

TEST_F(FormsTest, NoFormClipsAtItsMinimumSizeOrTiledFourUp)
{
    for (const auto &form : allDialogs()) {
        form->show();
        // minimumSizeHint is what the layout asks for; clipping here means a control's minimum did
        // not reach its container.
        form->resize(form->minimumSizeHint());
        QApplication::processEvents();
        EXPECT_EQ(clippedControls(form.get()), QStringList());
        // A form that a tiling desktop makes larger follows with its controls.
        const QSize larger = form->size() + QSize(240, 160);
        form->resize(larger);
        QApplication::processEvents();
        EXPECT_EQ(form->size(), larger) << qPrintable(form->objectName()) << " keeps a fixed size";
        EXPECT_EQ(clippedControls(form.get()), QStringList());
    }

    MainWindow window { QString() };
    window.runStartUpNow();
    // With the session opened at start-up, this makes four sessions.
    for (int n = 0; n < 3; ++n)
        ASSERT_NE(window.NewSessionWindow(), nullptr);
    window.show();
    // Taken once: the arrangements move these subwindows but add or remove none.
    const QList<QMdiSubWindow *> tiles = window.findChild<QMdiArea *>()->subWindowList();
    // Too small for two sessions side by side or above each other, then room
    // for two by two but not for four in a line.
    for (const QSize size : { QSize(640, 480), QSize(1300, 1000) }) {
        window.resize(size);
        QApplication::processEvents();
        const QRect area = window.findChild<QMdiArea *>()->viewport()->rect();
        for (const char *arrangement : { "mnuWindowTileHorizontal", "mnuWindowTileVertical", "mnuWindowCascade" }) {
            window.findChild<QAction *>(QString::fromLatin1(arrangement))->trigger();
            QApplication::processEvents();
            for (SessionWindow *session : window.sessionWindows()) {
                EXPECT_TRUE(session->width() >= session->minimumSizeHint().width()
                            && session->height() >= session->minimumSizeHint().height())
                    << arrangement << " makes a session " << session->width() << "x" << session->height();
                EXPECT_EQ(clippedControls(session), QStringList()) << arrangement;
            }
            // Cascading overlaps windows by design, so only the tiled arrangements are checked for
            // overlap and bounds.
            if (qstrcmp(arrangement, "mnuWindowCascade") == 0)
                continue;
            for (QMdiSubWindow *tile : tiles) {
                for (QMdiSubWindow *other : tiles)
                    EXPECT_TRUE(tile == other || !tile->geometry().intersects(other->geometry())) << arrangement;
                // At 640 by 480, four tiles at their minimum size do not fit, so only the larger
                // window requires every tile to lie inside the viewport.
                if (size.width() > 640)
                    EXPECT_TRUE(area.contains(tile->geometry())) << arrangement << " puts a session outside the area";
            }
        }
    }
}

} // namespace
