/*
 * Shows a session's server routing options as check boxes and two groups of three option buttons,
 * and builds the edited options over a copy of those given. tcpGroup and serialGroup build the
 * button groups afresh from the form for each read and write, so both directions use the same
 * button order. Keys go first to handleDialogKey with Command2 as the cancel button; only the keys
 * it declines reach QDialog.
 */
#include "ServerOptionsDialog.h"
#include "ui_ServerOptionsDialog.h"

#include "DialogKeys.h"
#include "OptionControls.h"
#include "config/SessionOptions.h"
#include "viewsupport/ApplyResourceStrings.h"

#include <QKeyEvent>

namespace {

// Builds a group from the form's buttons each time instead of keeping one, so nothing needs to
// outlive m_ui.
OptionGroup tcpGroup(const Ui::ServerOptionsDialog &ui)
{
    return { ui.OptionTCP_0, ui.OptionTCP_1, ui.OptionTCP_2 };
}

OptionGroup serialGroup(const Ui::ServerOptionsDialog &ui)
{
    return { ui.OptionSerial_0, ui.OptionSerial_1, ui.OptionSerial_2 };
}

} // namespace

ServerOptionsDialog::ServerOptionsDialog(const SessionOptions &options, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ServerOptionsDialog>())
{
    m_ui->setupUi(this);
    ApplyResourceStrings(this);
    setModal(true);

    connect(m_ui->Command1, &QPushButton::clicked, this, &ServerOptionsDialog::accept);
    connect(m_ui->Command2, &QPushButton::clicked, this, &ServerOptionsDialog::reject);

    // Kept whole so the fields this dialog has no control for pass through options() unchanged.
    m_options = options;
    showCheckValue(m_ui->chkMultiClients, options.AllowMultiConnect);
    selectOption(serialGroup(*m_ui), options.ServerSerialOptions);
    selectOption(tcpGroup(*m_ui), options.ServerTCPOptions);
    showCheckValue(m_ui->chkReopenDevice, options.ReopenDevice);
    showCheckValue(m_ui->chkRfc2217, options.Rfc2217);
    showCheckValue(m_ui->chkTrace, options.Trace);
}

ServerOptionsDialog::~ServerOptionsDialog() = default;

SessionOptions ServerOptionsDialog::options() const
{
    SessionOptions options = m_options;
    options.AllowMultiConnect = checkValue(m_ui->chkMultiClients);
    storeSelectedOption(tcpGroup(*m_ui), options.ServerTCPOptions);
    storeSelectedOption(serialGroup(*m_ui), options.ServerSerialOptions);
    options.ReopenDevice = checkValue(m_ui->chkReopenDevice);
    options.Rfc2217 = checkValue(m_ui->chkRfc2217);
    options.Trace = checkValue(m_ui->chkTrace);
    return options;
}

void ServerOptionsDialog::keyPressEvent(QKeyEvent *event)
{
    // A false return means handleDialogKey left the key alone, so QDialog's usual handling
    // applies.
    if (!handleDialogKey(this, event, m_ui->Command2))
        QDialog::keyPressEvent(event);
}

std::optional<SessionOptions> showServerOptionsDialog(QWidget *parent, const SessionOptions &options)
{
    ServerOptionsDialog dialog(options, parent);
    // Any result but Accepted, Esc included, yields no options; on an accept they are read before
    // the stack dialog is destroyed.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.options();
}
