/*
 * Binds the controls of one session window to a SessionEngine: the controls write each edit
 * straight into the engine's settings, and the engine's signals refresh the status lines, lamps,
 * caption and whole configuration. The constructor fixes the order: font, setupUi, lists and
 * wildcards, then showConfiguration before bindSettings, so the first display writes nothing back.
 * The settings controls are locked while the engine says so, and a 250 ms timer refreshes the
 * traffic label only while the window is shown. The option and device dialogs are reached through
 * the std::function hooks set by the owner; an unset hook makes its button do nothing.
 */
#include "SessionWindow.h"
#include "ui_SessionWindow.h"

#include "ConnectorList.h"
#include "config/ConfigurationFile.h"
#include "config/GlobalOptions.h"
#include "localisation/ResourceStrings.h"
#include "platform/LocalAddresses.h"
#include "platform/SocketMember.h"
#include "localisation/NumberText.h"
#include "TraceMonitor.h"
#include "session/SessionEngine.h"
#include "viewsupport/ApplyResourceStrings.h"
#include "viewsupport/UserDialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStringListModel>

namespace {

constexpr int kHighestPort = 65535;
constexpr int kTrafficIntervalMs = 250;

// The parameter is an abbreviated template, so any range of int resource ids works; each id adds
// one item in range order.
void fillFromIds(QComboBox *box, const auto &ids)
{
    for (int id : ids)
        box->addItem(LoadResString(id));
}

} // namespace

SessionWindow::SessionWindow(SessionEngine *engine, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::SessionWindow>()), m_engine(engine)
{
    // The controls start with the language's font: a combo box given a font
    // afterwards builds its pop-up list at once, in every session.
    setFont(localisedFont(font()));
    m_ui->setupUi(this);
    // The editable boxes are sized by a fixed text length, not by measuring
    // every entry: the connector list alone has 257, and programs with
    // hundreds of sessions would spend their start-up measuring them. The
    // short lists keep Qt's sizing by content; a size policy would build
    // their pop-up lists at once, over 10 KiB each in every session.
    for (QComboBox *box : { m_ui->Combo2, m_ui->LocalIP }) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The local-address box is given room for 15 characters and the connector box for 8.
        box->setMinimumContentsLength(box == m_ui->LocalIP ? 15 : 8);
    }

    ApplyResourceStrings(this);
    PingTimeoutMs = 1000;
    fillLists();
    // The two wildcards first, shown by what they mean and stored as the
    // addresses they are.
    m_ui->LocalIP->addItem(LoadResString(5311), QStringLiteral("::"));
    m_ui->LocalIP->addItem(LoadResString(5312), QStringLiteral("0.0.0.0"));
    m_ui->LocalIP->addItems(localAddresses());
    showConfiguration();
    bindSettings();
    bindEngine();
    m_ui->Frame2->installEventFilter(this);

    auto *monitor = new QAction(LoadResString(5346), this);
    monitor->setObjectName(QStringLiteral("mnuTrafficMonitor"));
    connect(monitor, &QAction::triggered, this, &SessionWindow::showTrafficMonitor);
    addAction(monitor);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void SessionWindow::showTrafficMonitor()
{
    if (!m_trafficMonitor) {
        // A window of its own that goes with the session window.
        m_trafficMonitor = new TraceMonitor(m_engine, this);
        m_trafficMonitor->setWindowFlag(Qt::Window);
        m_trafficMonitor->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_trafficMonitor->show();
    m_trafficMonitor->raise();
    m_trafficMonitor->activateWindow();
}

SessionWindow::~SessionWindow() = default;

void SessionWindow::fillLists()
{
    // The box uses the model held by ConnectorList::instance(), so refreshing that list updates
    // this box without refilling it.
    m_ui->Combo2->setModel(ConnectorList::instance().model());
    m_ui->Combo2->setCurrentIndex(0);
    m_ui->Combo1_0->addItems(SessionLists::kBaudRates);
    // These indexes are the defaults kept when a stored setting is out of range for its list.
    m_ui->Combo1_0->setCurrentIndex(6);
    fillFromIds(m_ui->Combo1_1, SessionLists::kParityIds);
    m_ui->Combo1_1->setCurrentIndex(0);
    m_ui->Combo1_2->addItems(SessionLists::kDataBits);
    m_ui->Combo1_2->setCurrentIndex(3);
    m_ui->Combo1_3->addItems(SessionLists::kStopBits);
    m_ui->Combo1_3->setCurrentIndex(0);
    fillFromIds(m_ui->Combo1_4, SessionLists::kFlowControlIds);
    m_ui->Combo1_4->setCurrentIndex(0);
    m_ui->Combo1_5->addItems(SessionLists::kBufferSizes);
    m_ui->Combo1_5->setCurrentIndex(2);
}

void SessionWindow::showConfiguration()
{
    const SessionSettings &s = m_engine->settings();
    // An index below zero or at or beyond the item count leaves the box at its current choice,
    // which is the fillLists default on first display.
    auto select = [](QComboBox *box, int index) {
        if (index >= 0 && index < box->count())
            box->setCurrentIndex(index);
    };
    select(m_ui->Combo2, s.Connector);
    select(m_ui->Combo1_0, s.BaudRate);
    select(m_ui->Combo1_1, s.Parity);
    select(m_ui->Combo1_2, s.Databits);
    select(m_ui->Combo1_3, s.Stopbits);
    select(m_ui->Combo1_4, s.FlowControl);
    select(m_ui->Combo1_5, s.BufferSize);
    m_ui->BufferSerData->setChecked(s.BufferSerialData == 1);
    m_ui->chkVPort->setChecked(s.CreateVirtualPort == 1);
    m_ui->chkUDP->setChecked(s.UseUDP == 1);
    m_ui->WaitForCr->setChecked(s.WaitForCr == 1);
    if (const int wildcard = m_ui->LocalIP->findData(s.LocalIP.trimmed()); wildcard >= 0)
        m_ui->LocalIP->setCurrentIndex(wildcard);
    else
        m_ui->LocalIP->setEditText(s.LocalIP);
    m_ui->IPAddress->setText(s.IPAddress);
    m_ui->PortNumber->setText(s.PortNumber);
    m_ui->txtTimeoutValue->setText(s.TimeoutValue);
    (s.TCPOption == 0 ? m_ui->TCPOption_0 : m_ui->TCPOption_1)->setChecked(true);
    // This is called directly because checking an already checked radio button emits no toggled,
    // and on first display nothing is connected yet.
    TCPOption_Click(s.TCPOption == 0 ? 0 : 1);
    applyLock(m_engine->settingsLocked());
}

void SessionWindow::bindSettings()
{
    // Each list writes its current index into the settings field that the member pointer names;
    // the connector box is handled separately below.
    auto bindList = [this](QComboBox *box, int SessionSettings::*field) {
        connect(box, &QComboBox::currentIndexChanged, this,
                [this, field](int index) { m_engine->settings().*field = index; });
    };
    bindList(m_ui->Combo1_0, &SessionSettings::BaudRate);
    bindList(m_ui->Combo1_1, &SessionSettings::Parity);
    bindList(m_ui->Combo1_2, &SessionSettings::Databits);
    bindList(m_ui->Combo1_3, &SessionSettings::Stopbits);
    bindList(m_ui->Combo1_4, &SessionSettings::FlowControl);
    bindList(m_ui->Combo1_5, &SessionSettings::BufferSize);

    // activated fires only on the user's choice, so a selection set in code does not change the
    // command topic.
    connect(m_ui->Combo2, &QComboBox::activated, this, &SessionWindow::Combo2_Click);
    connect(m_ui->Combo2, &QComboBox::editTextChanged, this, &SessionWindow::Combo2_EditTextChanged);
    // A device name is longer than the box: show its start, the COMn, and
    // the whole text as the tooltip. What the user types stays as typed.
    connect(m_ui->Combo2, &QComboBox::editTextChanged, this, [this](const QString &text) {
        m_ui->Combo2->setToolTip(text);
        // While the box has focus, the cursor stays where the user is typing.
        if (!m_ui->Combo2->hasFocus())
            m_ui->Combo2->lineEdit()->setCursorPosition(0);
    });

    auto bindCheck = [this](QAbstractButton *box, int SessionSettings::*field) {
        connect(box, &QAbstractButton::toggled, this,
                [this, field](bool on) { m_engine->settings().*field = on ? 1 : 0; });
    };
    bindCheck(m_ui->BufferSerData, &SessionSettings::BufferSerialData);
    bindCheck(m_ui->chkVPort, &SessionSettings::CreateVirtualPort);
    bindCheck(m_ui->chkUDP, &SessionSettings::UseUDP);
    bindCheck(m_ui->WaitForCr, &SessionSettings::WaitForCr);
    // Only the second radio button is bound: when it is unchecked, TCPOption is written as 0, so
    // one connection covers both roles.
    bindCheck(m_ui->TCPOption_1, &SessionSettings::TCPOption);
    connect(m_ui->TCPOption_0, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            TCPOption_Click(0);
    });
    connect(m_ui->TCPOption_1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            TCPOption_Click(1);
    });

    auto bindText = [this](QLineEdit *edit, QString SessionSettings::*field) {
        connect(edit, &QLineEdit::textChanged, this,
                [this, field](const QString &text) { m_engine->settings().*field = text; });
    };
    bindText(m_ui->IPAddress, &SessionSettings::IPAddress);
    bindText(m_ui->PortNumber, &SessionSettings::PortNumber);
    bindText(m_ui->txtTimeoutValue, &SessionSettings::TimeoutValue);
    // Only the user's typing is checked: a loaded configuration with a bad
    // port must not stop an unattended start-up on a box nobody can click.
    connect(m_ui->PortNumber, &QLineEdit::textEdited, this, &SessionWindow::PortNumber_Change);
    connect(m_ui->LocalIP, &QComboBox::currentTextChanged, this,
            [this](const QString &text) {
                // A wildcard's label stands for its address.
                const int entry = m_ui->LocalIP->findText(text);
                const QVariant address = entry >= 0 ? m_ui->LocalIP->itemData(entry) : QVariant();
                m_engine->settings().LocalIP = address.isValid() ? address.toString() : text;
            });

    connect(m_ui->Command2, &QPushButton::clicked, this, &SessionWindow::Command2_Click);
    connect(m_ui->Command3, &QPushButton::clicked, this, &SessionWindow::Command3_Click);
    connect(m_ui->btnLogin, &QPushButton::clicked, this, &SessionWindow::btnLogin_Click);
    connect(m_ui->cmdDevices, &QToolButton::clicked, this, [this] {
        if (showSerialDevicesDialog)
            showSerialDevicesDialog();
    });
}

void SessionWindow::bindEngine()
{
    auto showStatus = [this](int line, const QString &text) {
        (line == SessionEngine::ComLine ? m_ui->StatusBar1_0 : m_ui->StatusBar1_1)->setText(text);
    };
    // Both status lines are shown at once from the engine's current text, and later changes come
    // through statusLineChanged.
    showStatus(SessionEngine::ComLine, m_engine->statusLine(SessionEngine::ComLine));
    showStatus(SessionEngine::NetworkLine, m_engine->statusLine(SessionEngine::NetworkLine));
    connect(m_engine, &SessionEngine::statusLineChanged, this, showStatus);

    setWindowTitle(m_engine->caption());
    connect(m_engine, &SessionEngine::captionChanged, this, &QWidget::setWindowTitle);

    m_ui->Command1->setText(m_engine->activateCaption());
    connect(m_engine, &SessionEngine::activateCaptionChanged, m_ui->Command1, &QPushButton::setText);

    // Lamp 0 is the first lamp shape and any other value is the second.
    auto showLamp = [this](int lamp, bool lit) {
        // Red while traffic was seen in the last ticks, green otherwise.
        (lamp == 0 ? m_ui->Shape1_0 : m_ui->Shape1_1)
            ->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #404040; border-radius: 6px;")
                                .arg(lit ? QStringLiteral("#ff0000") : QStringLiteral("#00ff00")));
    };
    showLamp(0, m_engine->lampLit(0));
    showLamp(1, m_engine->lampLit(1));
    connect(m_engine, &SessionEngine::lampChanged, this, showLamp);
    connect(m_ui->Command1, &QPushButton::clicked, m_engine, &SessionEngine::Command1_Click);

    connect(m_engine, &SessionEngine::serialSettingsChanged, this, &SessionWindow::showConfiguration);
    connect(m_engine, &SessionEngine::configurationChanged, this, &SessionWindow::showConfiguration);
    connect(m_engine, &SessionEngine::settingsLockChanged, this, &SessionWindow::applyLock);

    // The timer is only configured here; showEvent starts it.
    m_trafficTimer.setInterval(kTrafficIntervalMs);
    connect(&m_trafficTimer, &QTimer::timeout, this, &SessionWindow::showTraffic);
}

void SessionWindow::showTraffic()
{
    const SessionEngine::Traffic &traffic = m_engine->traffic();
    const QLocale locale;
    // The resource string's placeholders get the two byte counts in the user's locale format, then
    // the number of connected members.
    m_ui->lblTraffic->setText(LoadResString(5210)
                                  .arg(locale.toString(traffic.serialToNetwork),
                                       locale.toString(traffic.networkToSerial))
                                  .arg(m_engine->connectedMembers().size()));
}

void SessionWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The label is refreshed at once, so the window never shows counts up to one interval old when
    // it appears.
    showTraffic();
    m_trafficTimer.start();
}

void SessionWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_trafficTimer.stop();
}

void SessionWindow::applyLock(bool locked)
{
    const QList<QWidget *> settingControls { m_ui->Combo2, m_ui->Combo1_0, m_ui->Combo1_1,
        m_ui->Combo1_2, m_ui->Combo1_3, m_ui->Combo1_4, m_ui->Combo1_5, m_ui->Command2,
        m_ui->TCPOption_0, m_ui->TCPOption_1, m_ui->IPAddress, m_ui->PortNumber, m_ui->LocalIP,
        m_ui->chkVPort, m_ui->chkUDP };
    // Locking disables only the listed controls; the buffer and wait-for-CR boxes, the timeout,
    // and the login and description buttons stay usable while the session runs.
    for (QWidget *control : settingControls)
        control->setEnabled(!locked);
    // The server role stays unavailable on a machine without an address.
    if (!locked && m_engine->record().LocalIPAddress.isEmpty())
        m_ui->TCPOption_1->setEnabled(false);
}

void SessionWindow::TCPOption_Click(int index)
{
    const bool client = index == 0;
    // In the client role, the remote address edit is shown and the local address box is hidden;
    // the server role swaps them and both labels.
    m_ui->IPAddress->setVisible(client);
    m_ui->LocalIP->setVisible(!client);
    m_ui->Label2->setText(LoadResString(client ? 5104 : 5106));
    m_ui->Label3->setText(LoadResString(client ? 5105 : 5107));
}

void SessionWindow::PortNumber_Change(const QString &text)
{
    // Values up to 65535 pass silently; for a port like 70000 the user is warned, but the typed
    // text stays in the settings through bindText.
    if (leadingNumber(text) <= kHighestPort)
        return;
    UserDialogs::showMessage({ this, LoadResString(5102), LoadResString(5103), UserDialogs::Icon::None });
}

void SessionWindow::Combo2_Click(int index)
{
    // The topic is the connector's name, not the device shown beside it.
    m_engine->setCommandTopic(SessionLists::connectorName(index));
}

void SessionWindow::Combo2_EditTextChanged(const QString &text)
{
    // Typed text chooses the entry it names (an entry's text or its bare
    // name, COM3); text that names no entry leaves the session without a
    // connector, like a list whose selection was cleared.
    SessionSettings &s = m_engine->settings();
    s.Connector = ConnectorList::instance().connectorFor(text);
    // When connectorFor finds an entry, the stored text becomes that entry's connector name;
    // otherwise Connector stays negative and the raw typed text is kept.
    s.ConnectorText = s.Connector >= 0 ? SessionLists::connectorName(s.Connector) : text;
}

void SessionWindow::Command2_Click()
{
    if (!showIOOptionsDialog)
        return;
    // The dialog shown depends on the checked role, and a cancelled dialog returns an empty
    // optional, which leaves the record's options unchanged.
    const bool server = m_ui->TCPOption_1->isChecked();
    if (const auto edited = showIOOptionsDialog(server, m_engine->currentConfiguration().options))
        m_engine->record().options = *edited;
}

void SessionWindow::btnLogin_Click()
{
    if (!showLoginOptionsDialog)
        return;
    if (const auto edited = showLoginOptionsDialog(m_engine->currentConfiguration().options))
        m_engine->record().options = *edited;
}

void SessionWindow::Command3_Click()
{
    const auto answer = UserDialogs::askText({ this, LoadResString(5416), LoadResString(5415), m_engine->caption() });
    // A cancelled or empty answer keeps both the description and the caption.
    if (!answer || answer->isEmpty())
        return;
    m_engine->settings().SessionDescription = *answer;
    m_engine->setCaption(*answer);
}

void SessionWindow::Frame2_DblClick()
{
    // The client list applies only in the server role; each connected client's address goes on its
    // own CRLF-ended line.
    if (m_ui->TCPOption_0->isChecked())
        return;
    QString text;
    for (const QString &address : m_engine->connectedClientAddresses())
        text += address + QStringLiteral("\r\n");
    UserDialogs::showMessage({ this, text, LoadResString(5101), UserDialogs::Icon::None });
}

bool SessionWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->Frame2 && event->type() == QEvent::MouseButtonDblClick)
        Frame2_DblClick();
    // The double-click is not consumed, so the frame still receives it.
    return QWidget::eventFilter(watched, event);
}

