/*
 * Checks how ApplyResourceStrings rewrites a widget tree. A widget whose "tag" property, tooltip
 * or menu text holds a number found in the string table gets that string as its caption or
 * tooltip, plus the language's font; everything else keeps its designed text and font. TestForm
 * builds one main window with a bold 13-point designed font and a mix of tagged, untagged,
 * malformed and unknown identifiers. The tests then compare each widget with the English or
 * Japanese table through expectFont or expectDesignedFont. A second test embeds a session form in
 * an MDI area: a pass over the outer window leaves it alone, and it needs its own call.
 */
#include "support/UiLanguageScope.h"

#include "viewsupport/ApplyResourceStrings.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A form the way the designer leaves it: identifiers in tags, menu texts and
// tooltips, designed English captions and a designed font everywhere; some
// identifiers are missing from the table or malformed.
struct TestForm
{
    // Owns the whole tree: every widget and action below ends up under this window, through the
    // menu bar, the central widget and the layouts.
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    // Kept so tests can compare untouched widgets with what was designed; no child sets a font of
    // its own, so each inherits this one from the window.
    QFont designedFont;
    QLabel *taggedLabel;
    QLabel *plainLabel;
    QLabel *numberFirstLabel;
    QLabel *wordTaggedLabel;
    QLabel *negativeTaggedLabel;
    QGroupBox *frame;
    QPushButton *button;
    QPushButton *unknownButton;
    QLineEdit *textBox;
    QLineEdit *plainTipBox;
    QComboBox *combo;
    QMenu *fileMenu;
    QAction *plainAction;
    QAction *zeroAction;

    TestForm()
    {
        designedFont = QFont(QStringLiteral("DejaVu Serif"), 13);
        designedFont.setBold(true);
        window->setFont(designedFont);
        window->setWindowTitle(QStringLiteral("Designed title"));
        // Tag 5029 names the window title, which the test expects to read "Velloca Options"
        // afterwards.
        window->setProperty("tag", QStringLiteral("5029"));

        // Menu captions carry the identifier as their text: "2102" is a table number, "Plain" is
        // not a number, and "0" is a number the table lacks.
        fileMenu = window->menuBar()->addMenu(QStringLiteral("2102"));
        plainAction = fileMenu->addAction(QStringLiteral("Plain"));
        zeroAction = fileMenu->addAction(QStringLiteral("0"));

        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        taggedLabel = addTagged<QLabel>(layout, QStringLiteral("Designed label"), QStringLiteral("5030"));
        plainLabel = addTagged<QLabel>(layout, QStringLiteral("Untagged label"), QString());
        // Leading blanks and words after the number: the test expects this tag to be read as 5034,
        // giving "Command Line:".
        numberFirstLabel = addTagged<QLabel>(layout, QStringLiteral("x"), QStringLiteral("  5034 trailing"));
        wordTaggedLabel = addTagged<QLabel>(layout, QStringLiteral("Word"), QStringLiteral("abc"));
        // The minus sign keeps this tag from naming a string, so the label keeps "Negative" and
        // its designed font.
        negativeTaggedLabel = addTagged<QLabel>(layout, QStringLiteral("Negative"), QStringLiteral("-5030"));
        frame = new QGroupBox(QStringLiteral("Designed frame"));
        frame->setProperty("tag", QStringLiteral("5033"));
        auto *frameLayout = new QVBoxLayout(frame);
        button = new QPushButton(QStringLiteral("Designed button"));
        button->setProperty("tag", QStringLiteral("5035"));
        frameLayout->addWidget(button);
        textBox = new QLineEdit(QStringLiteral("typed"));
        // Here a tooltip, not a tag, carries the identifier: the tooltip must be replaced while
        // the typed text survives.
        textBox->setToolTip(QStringLiteral("5123"));
        frameLayout->addWidget(textBox);
        layout->addWidget(frame);
        // 4999 is a number that names nothing in the table, so the button stays as designed.
        unknownButton = addTagged<QPushButton>(layout, QStringLiteral("Unknown"), QStringLiteral("4999"));
        plainTipBox = new QLineEdit;
        plainTipBox->setToolTip(QStringLiteral("Type here"));
        layout->addWidget(plainTipBox);
        combo = new QComboBox;
        // Combo entries that look like numbers must not be taken for identifiers; the test expects
        // "50" unchanged.
        combo->addItems({ QStringLiteral("50"), QStringLiteral("100") });
        layout->addWidget(combo);
        window->setCentralWidget(central);
    }

    template<typename Widget>
    static Widget *addTagged(QVBoxLayout *layout, const QString &caption, const QString &tag)
    {
        auto *widget = new Widget(caption);
        // A null tag means no property at all, as for plainLabel; an empty but non-null string
        // would still be set.
        if (!tag.isNull())
            widget->setProperty("tag", tag);
        layout->addWidget(widget);
        return widget;
    }
};

// The language's font is 8 points and not bold.
void expectFont(const QWidget *widget, const QString &family, int pointSize = 8, bool bold = false)
{
    SCOPED_TRACE(widget->metaObject()->className());
    EXPECT_EQ(widget->font().family(), family);
    EXPECT_EQ(widget->font().pointSize(), pointSize);
    EXPECT_EQ(widget->font().bold(), bold);
}

void expectDesignedFont(const QWidget *widget, const QFont &designed)
{
    expectFont(widget, designed.family(), designed.pointSize(), designed.bold());
}

} // namespace

// Real forms show their captions, menus and tooltips in Japanese (FormsTest);
// this form adds the fonts and identifiers that name nothing.
TEST(ApplyResourceStrings, FormGetsCaptionsTooltipsAndFontOfTheLanguageWhereItsIdentifiersNameAString)
{
    UiLanguageScope english(UiLanguage::English);
    TestForm form;
    ApplyResourceStrings(form.window.get());
    EXPECT_EQ(form.window->windowTitle(), QStringLiteral("Velloca Options"));
    EXPECT_EQ(form.taggedLabel->text(), QStringLiteral("Max bytes per TCP/IP packet:"));
    EXPECT_EQ(form.numberFirstLabel->text(), QStringLiteral("Command Line:"));
    EXPECT_EQ(form.button->text(), QStringLiteral("Browse..."));
    EXPECT_EQ(form.textBox->toolTip(),
              QStringLiteral("Enter the data string that you want to ping the computer with."));
    // The frame carries tag 5033; the combo box has no tag yet is listed here too, so it is also
    // expected to switch to the language font.
    for (const QWidget *widget : std::initializer_list<const QWidget *> {
             form.window.get(), form.taggedLabel, form.frame, form.button, form.combo })
        expectFont(widget, QStringLiteral("Ms Sans Serif"));
    // A text box has no caption: it keeps its text and font, as do the menu
    // bar, a combo box's entries and whatever has no identifier.
    EXPECT_EQ(form.textBox->text(), QStringLiteral("typed"));
    expectDesignedFont(form.textBox, form.designedFont);
    expectDesignedFont(form.window->menuBar(), form.designedFont);
    EXPECT_EQ(form.combo->itemText(0), QStringLiteral("50"));
    EXPECT_EQ(form.plainLabel->text(), QStringLiteral("Untagged label"));
    expectDesignedFont(form.plainLabel, form.designedFont);
    EXPECT_EQ(form.plainAction->text(), QStringLiteral("Plain"));
    EXPECT_EQ(form.plainTipBox->toolTip(), QStringLiteral("Type here"));
    // Not numbers, or numbers not in the table.
    EXPECT_EQ(form.wordTaggedLabel->text(), QStringLiteral("Word"));
    expectDesignedFont(form.wordTaggedLabel, form.designedFont);
    EXPECT_EQ(form.negativeTaggedLabel->text(), QStringLiteral("Negative"));
    EXPECT_EQ(form.unknownButton->text(), QStringLiteral("Unknown"));
    EXPECT_EQ(form.zeroAction->text(), QStringLiteral("0"));

    // A form tag, too, must be a number in the table and nothing else.
    for (const QString &tag : { QStringLiteral("5060"), QStringLiteral("5029 Options") }) {
        QWidget other;
        other.setWindowTitle(QStringLiteral("Designed title"));
        other.setProperty("tag", tag);
        ApplyResourceStrings(&other);
        EXPECT_EQ(other.windowTitle(), QStringLiteral("Designed title")) << qPrintable(tag);
    }
    // A null form is accepted; the test only requires that the call returns.
    ApplyResourceStrings(nullptr);

    // Japanese text gets the language's own font.
    UiLanguageScope japanese(UiLanguage::Japanese);
    TestForm japaneseForm;
    ApplyResourceStrings(japaneseForm.window.get());
    expectFont(japaneseForm.button, QStringLiteral("Noto Sans CJK JP"));
    // An untagged label keeps the designed font in either language.
    expectDesignedFont(japaneseForm.plainLabel, japaneseForm.designedFont);
}

TEST(ApplyResourceStrings, LeavesEmbeddedFormsToThemselves)
{
    UiLanguageScope english(UiLanguage::English);
    QMainWindow mainWindow;
    auto *area = new QMdiArea;
    mainWindow.setCentralWidget(area);
    auto *session = new QWidget;
    session->setProperty("tag", QStringLiteral("5119"));
    session->setWindowTitle(QStringLiteral("Session"));
    auto *sessionLabel = new QLabel(QStringLiteral("Designed"), session);
    sessionLabel->setProperty("tag", QStringLiteral("5090"));
    QMdiSubWindow *subWindow = area->addSubWindow(session);
    // Read after addSubWindow, so it is the font the embedded form has before any translation
    // pass.
    const QFont sessionFont = subWindow->font();

    // Only the outer window is passed: the session's tag 5119 and its label's tag 5090 must stay
    // unresolved.
    ApplyResourceStrings(&mainWindow);

    EXPECT_EQ(sessionLabel->text(), QStringLiteral("Designed"));
    expectDesignedFont(sessionLabel, sessionFont);
    expectDesignedFont(subWindow, sessionFont);

    // Called on the session itself, both identifiers resolve: the title becomes "New" and the
    // label "COM Status:".
    ApplyResourceStrings(session);
    EXPECT_EQ(session->windowTitle(), QStringLiteral("New"));
    EXPECT_EQ(sessionLabel->text(), QStringLiteral("COM Status:"));
}
