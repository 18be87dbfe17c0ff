/*
 * Edits the client options of one session on a copy of its SessionOptions. The constructor shows
 * the values, and options() lays the controls' state over the copy. showClientOptionsDialog runs
 * the dialog modally and gives std::nullopt unless it was accepted.
 */
#include "ClientOptionsDialog.h"
#include "ui_ClientOptionsDialog.h"

#include "DialogKeys.h"
#include "OptionControls.h"
#include "config/SessionOptions.h"
#include "viewsupport/ApplyResourceStrings.h"

#include <QKeyEvent>

namespace {

// Built anew on each call from the same three buttons, so the constructor and options() map
// ClientOptions through the same order.
OptionGroup ioGroup(const Ui::ClientOptionsDialog &ui)
{
    return { ui.Option1_0, ui.Option1_1, ui.Option1_2 };
}

} // namespace

ClientOptionsDialog::ClientOptionsDialog(const SessionOptions &options, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ClientOptionsDialog>())
{
    m_ui->setupUi(this);
    ApplyResourceStrings(this);
    setModal(true);

    connect(m_ui->Command1, &QPushButton::clicked, this, &ClientOptionsDialog::accept);
    connect(m_ui->Command2, &QPushButton::clicked, this, &ClientOptionsDialog::reject);

    // Kept whole so that fields this dialog has no control for, such as the prompts and server
    // options, come back from options() unchanged.
    m_options = options;
    selectOption(ioGroup(*m_ui), options.ClientOptions);
    showCheckValue(m_ui->chkConnectOnVirtualPort, options.ConnectOnVirtualOpen);
    showCheckValue(m_ui->chkReopenDevice, options.ReopenDevice);
    showCheckValue(m_ui->chkRfc2217, options.Rfc2217);
    showCheckValue(m_ui->chkTrace, options.Trace);
}

ClientOptionsDialog::~ClientOptionsDialog() = default;

SessionOptions ClientOptionsDialog::options() const
{
    SessionOptions options = m_options;
    storeSelectedOption(ioGroup(*m_ui), options.ClientOptions);
    options.ConnectOnVirtualOpen = checkValue(m_ui->chkConnectOnVirtualPort);
    options.ReopenDevice = checkValue(m_ui->chkReopenDevice);
    options.Rfc2217 = checkValue(m_ui->chkRfc2217);
    options.Trace = checkValue(m_ui->chkTrace);
    return options;
}

void ClientOptionsDialog::keyPressEvent(QKeyEvent *event)
{
    // Esc presses OK here, not Cancel: a user leaving with Esc keeps the
    // edits.
    if (!handleDialogKey(this, event, m_ui->Command1))
        QDialog::keyPressEvent(event);
}

std::optional<SessionOptions> showClientOptionsDialog(QWidget *parent, const SessionOptions &options)
{
    ClientOptionsDialog dialog(options, parent);
    // Command2 rejects, so the caller's options stay as they were.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.options();
}
