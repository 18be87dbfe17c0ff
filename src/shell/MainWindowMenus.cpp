// The main window's menus and tray icon: what each command does.
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "DesktopIcons.h"
#include "ConnectorList.h"
#include "MdiArrangement.h"
#include "config/GlobalOptions.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/GlobalOptionsDialog.h"
#include "dialogs/PasswordDialogs.h"
#include "dialogs/SerialDevicesDialog.h"
#include "localisation/ResourceStrings.h"
#include "nettools/PingDialog.h"
#include "nettools/ResolveDialog.h"
#include "platform/PortMap.h"
#include "session/SessionEngine.h"
#include "session/SessionManager.h"
#include "shell/SessionWindow.h"
#include "viewsupport/ManualLocation.h"
#include "viewsupport/UserDialogs.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QDesktopServices>
#include <QMdiSubWindow>
#include <QSystemTrayIcon>
#include <QUrl>

namespace {

// Open and Save As share this filter. Save As also passes "vlk" as the suffix for names typed
// without one.
const QString kFileFilter = QStringLiteral("Velloca Files (*.vlk);;All Files (*)");
// A burst of state changes gives one recount, this long after the burst's first request.
constexpr int kTrayToolTipDelayMs = 250;

} // namespace

void MainWindow::wireMenus()
{
    connect(m_ui->mnuFileNew, &QAction::triggered, this, &MainWindow::mnuFileNew_Click);
    connect(m_ui->mnuFileOpen, &QAction::triggered, this, &MainWindow::mnuFileOpen_Click);
    connect(m_ui->mnuFileClose, &QAction::triggered, this, &MainWindow::mnuFileClose_Click);
    connect(m_ui->mnuFileSave, &QAction::triggered, this, &MainWindow::mnuFileSave_Click);
    connect(m_ui->mnuFileSaveAs, &QAction::triggered, this, &MainWindow::mnuFileSaveAs_Click);
    connect(m_ui->mnuFileExit, &QAction::triggered, this, &MainWindow::mnuFileExit_Click);
    // Re-checked each time the menu opens, because sessions come and go in between. It starts
    // disabled because no session exists yet.
    connect(m_ui->mnuFile, &QMenu::aboutToShow, this,
            [this] { m_ui->mnuFileClose->setEnabled(!sessionWindows().isEmpty()); });
    m_ui->mnuFileClose->setEnabled(false);

    connect(m_ui->mnuWindowCascade, &QAction::triggered, this, [this] { MdiArrangement::cascade(m_ui->mdiArea); });
    connect(m_ui->mnuWindowTileHorizontal, &QAction::triggered, this,
            [this] { MdiArrangement::tileHorizontally(m_ui->mdiArea); });
    connect(m_ui->mnuWindowTileVertical, &QAction::triggered, this,
            [this] { MdiArrangement::tileVertically(m_ui->mdiArea); });
    connect(m_ui->mnuWindowArrangeIcons, &QAction::triggered, this,
            [this] { MdiArrangement::arrangeIcons(m_ui->mdiArea); });

    // Added at run time rather than in the form, with an object name so it can be found like the
    // form's actions.
    auto *monitor = m_ui->mnuWindow->addAction(LoadResString(5346));
    monitor->setObjectName(QStringLiteral("mnuWindowTrafficMonitor"));
    connect(monitor, &QAction::triggered, this, [this] {
        // Does nothing when there is no active subwindow or when its widget is not a session
        // window.
        if (QMdiSubWindow *active = m_ui->mdiArea->activeSubWindow()) {
            if (auto *session = qobject_cast<SessionWindow *>(active->widget()))
                session->showTrafficMonitor();
        }
    });
    // The monitor entry and the numbered session list are both brought up to date each time the
    // Window menu opens.
    connect(m_ui->mnuWindow, &QMenu::aboutToShow, this, [this, monitor] {
        monitor->setEnabled(m_ui->mdiArea->activeSubWindow() != nullptr);
        rebuildWindowMenu();
    });

    connect(m_ui->mnuOpen, &QAction::triggered, this, &MainWindow::mnuOpen_Click);
    connect(m_ui->mnuHide, &QAction::triggered, this, &QWidget::hide);
    connect(m_ui->mnuExit, &QAction::triggered, this, &MainWindow::mnuExit_Click);
}

void MainWindow::wireDialogs()
{
    // An empty optional means the dialog was cancelled and the options stay as they were.
    // Otherwise the whole option set is replaced at once.
    connect(m_ui->mnuOptions_0, &QAction::triggered, this, [this] {
        const auto edited = showGlobalOptionsDialog(this, GlobalOptions::global());
        if (!edited)
            return;
        GlobalOptions::global() = *edited;
        // A watchdog switched on must start counting in resting sessions.
        for (SessionWindow *window : sessionWindows())
            window->engine()->wakeTicks();
    });
    connect(m_ui->mPassword, &QAction::triggered, this, [this] { showSetPasswordDialog(this); });
    connect(m_ui->mPingTool, &QAction::triggered, this, [this] { showPingDialog(this); });
    connect(m_ui->mResolve, &QAction::triggered, this, [this] { showResolveDialog(this); });
    connect(m_ui->mnuHelpAbout, &QAction::triggered, this, [this] { showAboutDialog(this); });
    connect(m_ui->mnuAbout, &QAction::triggered, this, [this] { showAboutDialog(this); });
    connect(m_ui->mnuHelpContents, &QAction::triggered, this, &MainWindow::showHelpContents);
    connect(m_ui->mnuOrvane, &QAction::triggered, this, [] { QDesktopServices::openUrl(homePageUrl()); });
    connect(m_ui->mSerialDevices, &QAction::triggered, this, &MainWindow::editSerialDevices);
}

void MainWindow::showHelpContents()
{
    // An empty path means no manual was found, so the message names the place where an installed
    // manual is expected. Otherwise only a failed open is reported, and neither case is critical.
    const QString manual = manualPath();
    if (manual.isEmpty())
        tellUser(LoadResString(5417) + u'\n' + installedManualPath(), false);
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
        tellUser(LoadResString(5418) + u'\n' + manual, false);
}

void MainWindow::editSerialDevices()
{
    // The dialog edits a copy of the current map. Only on acceptance does the manager take it, and
    // the connector list then refreshes so every session's connector list shows the new devices.
    const auto edited = showSerialDevicesDialog(this, PortMap::global().devices(), ConnectorList::instance().byIdFolder());
    if (!edited)
        return;
    m_manager->setPortMap(*edited);
    ConnectorList::instance().refresh();
}

// Entries from an earlier opening are recognised by the "sessionListEntry" property and removed
// first. Then a separator and one checkable entry per subwindow are added, numbered from 1 with a
// mnemonic, so the third window titled "Session 3" becomes "&3 Session 3".
void MainWindow::rebuildWindowMenu()
{
    QMenu *menu = m_ui->mnuWindow;
    for (QAction *action : menu->actions()) {
        if (action->property("sessionListEntry").toBool())
            menu->removeAction(action);
    }
    const QList<QMdiSubWindow *> windows = m_ui->mdiArea->subWindowList();
    // Without subwindows not even the separator is added.
    if (windows.isEmpty())
        return;
    menu->addSeparator()->setProperty("sessionListEntry", true);
    int number = 1;
    for (QMdiSubWindow *window : windows) {
        QAction *entry = menu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(window->windowTitle()));
        entry->setProperty("sessionListEntry", true);
        entry->setCheckable(true);
        entry->setChecked(window == m_ui->mdiArea->activeSubWindow());
        // The window pointer is captured as it is; the entry itself is deleted once the menu
        // hides.
        connect(entry, &QAction::triggered, this, [this, window] { m_ui->mdiArea->setActiveSubWindow(window); });
        // The entries are rebuilt each time the menu opens.
        connect(menu, &QMenu::aboutToHide, entry, &QObject::deleteLater, Qt::QueuedConnection);
    }
}

void MainWindow::mnuFileNew_Click()
{
    // A null window means no session could be made, which is reported as a warning.
    if (!NewSessionWindow())
        UserDialogs::showMessage({ this, LoadResString(5205), QStringLiteral("Velloca"), UserDialogs::Icon::Warning });
}

void MainWindow::mnuFileOpen_Click()
{
    // The dialog opens for reading with no default suffix, and cancelling gives an empty optional.
    // When loading fails the current file name is left unchanged, so Save still writes the earlier
    // file.
    const auto file = UserDialogs::askFileName({ this, QString(), kFileFilter, QString(), false });
    if (!file)
        return;
    QString error;
    if (!getprofilesettings(*file, &error)) {
        UserDialogs::showMessage({ this, LoadResString(5201) + u'\n' + error, QStringLiteral("Velloca"),
                                   UserDialogs::Icon::Critical });
        return;
    }
    m_currentConfigFile = *file;
}

void MainWindow::mnuFileClose_Click()
{
    // The active subwindow is closed first. With none active the last one in the area's list is
    // closed, and with no subwindows nothing happens.
    if (QMdiSubWindow *active = m_ui->mdiArea->activeSubWindow())
        active->close();
    else if (!m_ui->mdiArea->subWindowList().isEmpty())
        m_ui->mdiArea->subWindowList().constLast()->close();
}

void MainWindow::mnuFileSave_Click()
{
    // Without a remembered file, Save behaves as Save As and asks for a name.
    if (m_currentConfigFile.isEmpty())
        mnuFileSaveAs_Click();
    else
        writeprofilesettings(m_currentConfigFile);
}

void MainWindow::mnuFileSaveAs_Click()
{
    const auto file = UserDialogs::askFileName({ this, QString(), kFileFilter, QStringLiteral("vlk"), true });
    if (!file)
        return;
    // The name is remembered before writing, so later Saves go to this file even if this write
    // fails. writeprofilesettings tells the user about a failure itself.
    m_currentConfigFile = *file;
    writeprofilesettings(m_currentConfigFile);
}

void MainWindow::mnuFileExit_Click()
{
    // close() reaches closeEvent, which runs the one-time shutdown.
    close();
}

void MainWindow::mnuOpen_Click()
{
    // A window that is not minimised is only brought to the front.
    if (!isMinimized()) {
        raise();
        activateWindow();
        return;
    }
    // Clearing the minimised flag raises a window state change, which runs the password check.
    // That check may minimise the window again.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

void MainWindow::mnuExit_Click()
{
    // Without a password the program exits at once. With one, a cancelled or empty entry does
    // nothing, a wrong entry shows message 5065, and only the right entry exits.
    const QString password = GlobalOptions::global().Password;
    if (password.isEmpty()) {
        mnuFileExit_Click();
        return;
    }
    const QString entry = askPassword ? askPassword().value_or(QString()) : QString();
    if (entry == password)
        mnuFileExit_Click();
    else if (!entry.isEmpty())
        UserDialogs::showMessage({ this, LoadResString(5065), QStringLiteral("Velloca"), UserDialogs::Icon::None });
}

void MainWindow::addTrayIcon()
{
    // Single-shot, so one burst gives one recount. scheduleTrayToolTip starts it only when it is
    // idle.
    m_trayToolTipTimer.setSingleShot(true);
    m_trayToolTipTimer.setInterval(kTrayToolTipDelayMs);
    connect(&m_trayToolTipTimer, &QTimer::timeout, this, &MainWindow::showSessionCounts);
    // The status bar count is shown at once, before the tray icon exists. showSessionCounts skips
    // the tooltip while m_trayIcon is null.
    showSessionCounts();
    // Made even while no tray exists: Qt puts the icon in a tray that
    // appears later, and minimising asks whether one is there.
    m_trayIcon = new QSystemTrayIcon(appIcon(), this);
    m_trayIcon->setToolTip(trayToolTip());
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The icon answers only while the window is in the tray.
        if (!isMinimized())
            return;
        // A double click restores the window, and the context request opens the tray menu at the
        // cursor.
        if (reason == QSystemTrayIcon::DoubleClick)
            mnuOpen_Click();
        else if (reason == QSystemTrayIcon::Context)
            showTrayPopup();
    });
    m_trayIcon->show();
}

void MainWindow::showTrayPopup()
{
    m_trayMenu->popup(QCursor::pos());
}

QString MainWindow::trayToolTip() const
{
    // For example, with three sessions, two active and one of them with a connected member, the
    // string 5211 receives 2 and then 1.
    int active = 0;
    int connected = 0;
    for (const SessionEngine *session : m_manager->sessions()) {
        active += session->isActive() ? 1 : 0;
        connected += session->connectedMembers().isEmpty() ? 0 : 1;
    }
    return LoadResString(5211).arg(active).arg(connected);
}

void MainWindow::scheduleTrayToolTip()
{
    // A running timer is not restarted, so further requests in a burst cannot keep postponing the
    // recount.
    if (!m_trayToolTipTimer.isActive())
        m_trayToolTipTimer.start();
}

void MainWindow::showSessionCounts()
{
    const QString counts = trayToolTip();
    // The status bar label and the tray tooltip always show the same text.
    m_sessionCounts->setText(counts);
    if (m_trayIcon)
        m_trayIcon->setToolTip(counts);
}
