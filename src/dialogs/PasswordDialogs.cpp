/*
 * Builds both password dialogs from their generated forms, localises them and centres them on the
 * screen before they are shown. SetPasswordDialog reads and writes
 * GlobalOptions::global().Password directly. EnterPasswordDialog only records the typed text on
 * accept, so askForPassword's result tells a cancel apart from an empty entry.
 */
#include "PasswordDialogs.h"
#include "ui_EnterPasswordDialog.h"
#include "ui_SetPasswordDialog.h"

#include "config/GlobalOptions.h"
#include "viewsupport/ApplyResourceStrings.h"
#include "localisation/ResourceStrings.h"
#include "viewsupport/UserDialogs.h"

#include <QScreen>

namespace {

// Both password dialogs appear in the middle of the screen rather than over
// their parent: the main window they guard may be hidden or minimized.
// move() marks the position as chosen, so show() keeps it.
void centreOnScreen(QWidget *dialog)
{
    // The size is settled first, so the centring below works from the dialog's final width and
    // height.
    dialog->adjustSize();
    const QScreen *screen = dialog->screen();
    // With no screen, the dialog is left wherever Qt would place it.
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // Integer halving on each axis: a 1920-wide screen and a 400-wide dialog give x = 760 from the
    // screen's left edge.
    dialog->move(area.x() + (area.width() - dialog->width()) / 2,
                 area.y() + (area.height() - dialog->height()) / 2);
}

} // namespace

SetPasswordDialog::SetPasswordDialog(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SetPasswordDialog>())
{
    m_ui->setupUi(this);
    ApplyResourceStrings(this);
    setModal(true);
    // Called after setupUi and ApplyResourceStrings, so the contents are in place when the size is
    // taken.
    centreOnScreen(this);

    connect(m_ui->Command1, &QPushButton::clicked, this, &SetPasswordDialog::accept);
    connect(m_ui->Command2, &QPushButton::clicked, this, &SetPasswordDialog::reject);

    const QString &current = GlobalOptions::global().Password;
    m_ui->Text1->setText(current);
    m_ui->Text2->setText(current);
}

SetPasswordDialog::~SetPasswordDialog() = default;

void SetPasswordDialog::accept()
{
    // Returning before QDialog::accept is what keeps the dialog open with both texts as typed.
    if (m_ui->Text2->text() != m_ui->Text1->text()) {
        UserDialogs::showMessage({ this, LoadResString(5110), QStringLiteral("Velloca"), UserDialogs::Icon::None });
        return;
    }
    // Written into the shared options at once, so any later check against the password sees the
    // new one.
    GlobalOptions::global().Password = m_ui->Text1->text();
    QDialog::accept();
}

EnterPasswordDialog::EnterPasswordDialog(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::EnterPasswordDialog>())
{
    m_ui->setupUi(this);
    ApplyResourceStrings(this);
    setModal(true);
    centreOnScreen(this);

    connect(m_ui->Command1, &QPushButton::clicked, this, &EnterPasswordDialog::accept);
    connect(m_ui->Command2, &QPushButton::clicked, this, &EnterPasswordDialog::reject);
}

EnterPasswordDialog::~EnterPasswordDialog() = default;

void EnterPasswordDialog::accept()
{
    // Stored only on this path, so m_entered stays empty after Cancel, Esc or the frame.
    m_entered = m_ui->Text1->text();
    QDialog::accept();
}

void showSetPasswordDialog(QWidget *parent)
{
    SetPasswordDialog dialog(parent);
    dialog.exec();
}

std::optional<QString> askForPassword(QWidget *parent)
{
    EnterPasswordDialog dialog(parent);
    // The exec() result is not needed here: m_entered alone tells an accept from a cancel.
    dialog.exec();
    return dialog.enteredPassword();
}
