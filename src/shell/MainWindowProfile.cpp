// The session windows of the manager's sessions, and the main window's
// placement in the configuration.
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "ConnectorList.h"
#include "SessionWindow.h"
#include "dialogs/ClientOptionsDialog.h"
#include "dialogs/LoginOptionsDialog.h"
#include "dialogs/ServerOptionsDialog.h"
#include "localisation/ResourceStrings.h"
#include "session/SessionEngine.h"
#include "session/SessionManager.h"

#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>

#include <cmath>

namespace {

// Twips are 1/1440 inch, so stored positions and sizes do not depend on the screen's dots per
// inch.
constexpr double kTwipsPerInch = 1440.0;

// These are the windowState values that takePlacement reads and putPlacement writes; takePlacement
// treats any other stored value as normal.
enum WindowStateValue { StateNormal = 0, StateMinimized = 1, StateMaximized = 2 };

// Qt names the commands of a session window's own menu in English.
void localiseWindowMenu(QMdiSubWindow *frame)
{
    // Each English command text, ampersand included, is paired with a resource string id; matching
    // is on the exact text, so a command with any other text keeps it.
    static const QList<std::pair<QString, int>> kCommands {
        { QStringLiteral("&Restore"), 5432 }, { QStringLiteral("&Move"), 5433 },
        { QStringLiteral("&Size"), 5434 }, { QStringLiteral("Mi&nimize"), 5435 },
        { QStringLiteral("Ma&ximize"), 5436 }, { QStringLiteral("Stay on &Top"), 5437 },
        { QStringLiteral("&Close"), 2101 } };
    if (!frame->systemMenu())
        return;
    for (QAction *action : frame->systemMenu()->actions()) {
        for (const auto &[english, id] : kCommands) {
            if (action->text() == english)
                action->setText(LoadResString(id));
        }
    }
}

} // namespace

// The tray tooltip is rescheduled whenever the session's activate caption or status line changes.
void MainWindow::showSession(SessionEngine *session)
{
    auto *window = new SessionWindow(session);
    connect(session, &SessionEngine::activateCaptionChanged, this, &MainWindow::scheduleTrayToolTip);
    connect(session, &SessionEngine::statusLineChanged, this, &MainWindow::scheduleTrayToolTip);
    // The dialog hooks capture the session window, so each dialog is shown over the window it
    // edits; the serial devices hook calls back into the main window.
    window->showIOOptionsDialog = [window](bool server, const SessionOptions &options) {
        return server ? showServerOptionsDialog(window, options) : showClientOptionsDialog(window, options);
    };
    window->showLoginOptionsDialog = [window](const SessionOptions &options) {
        return showLoginOptionsDialog(window, options);
    };
    window->showSerialDevicesDialog = [this] { editSerialDevices(); };
    // The frame gets a title, a system menu, and minimize and close buttons, but no maximize
    // button.
    QMdiSubWindow *frame = m_ui->mdiArea->addSubWindow(window, Qt::SubWindow | Qt::WindowTitleHint
                                                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                                                          | Qt::WindowCloseButtonHint);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    localiseWindowMenu(frame);
    // Closing the window (File -> Close, its close button) ends the session.
    connect(window, &QObject::destroyed, m_manager, [this, session] {
        // remove reports whether the entry was there, so removeSession runs only while this
        // window's session is still registered, and at most once per session.
        if (m_windows.remove(session))
            m_manager->removeSession(session);
    });
    m_windows.insert(session, window);
    window->show();
    m_ui->mnuFileClose->setEnabled(true);
}

SessionWindow *MainWindow::NewSessionWindow()
{
    SessionEngine *session = m_manager->addSession();
    // Returns the window that showSession registered for the new session, or null when addSession
    // gives no session or no window is registered for it.
    return session ? m_windows.value(session) : nullptr;
}

bool MainWindow::getprofilesettings(const QString &fileName, QString *error)
{
    return m_manager->load(fileName, error);
}

void MainWindow::takePlacement()
{
    const MainWindowPlacement &placement = m_manager->placement;
    // A logical DPI of zero or less falls back to 96; at 96 DPI, 7200 twips × 96 / 1440 gives 480
    // pixels.
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    auto pixels = [dpi](int twips) { return int(std::lround(twips * dpi / kTwipsPerInch)); };
    move(pixels(placement.left), pixels(placement.top));
    // Each side is kept at least one pixel, so a zero stored size still gives a usable window.
    resize(qMax(1, pixels(placement.width)), qMax(1, pixels(placement.height)));
    if (placement.windowState == StateMinimized)
        setWindowState(Qt::WindowMinimized);
    else if (placement.windowState == StateMaximized)
        setWindowState(Qt::WindowMaximized);
    else
        setWindowState(Qt::WindowNoState);
    // This runs after the stored size is applied, so a stored width narrower than two sessions is
    // widened.
    openAtLeastTwoSessionsWide();
    // The loaded file brings its own device map.
    ConnectorList::instance().refresh();
}

void MainWindow::openAtLeastTwoSessionsWide()
{
    const QList<QMdiSubWindow *> frames = m_ui->mdiArea->subWindowList();
    // Before any session window exists, a 480 × 360 session is assumed; otherwise the first
    // sub-window's size hint stands for all of them.
    const QSize session = frames.isEmpty() ? QSize(480, 360) : frames.constFirst()->sizeHint();
    const QSize chrome = size() - m_ui->mdiArea->size();
    // The window only grows. For example, a 480 × 360 session, 0 × 60 of chrome and a frame width
    // of 2 ask for at least 968 × 428.
    QSize wanted = size().expandedTo(QSize(2 * session.width(), session.height()) + chrome
                                     + QSize(4, 4) * m_ui->mdiArea->frameWidth());
    // Never beyond the screen: the sessions are scrolled to there.
    if (const QScreen *display = screen())
        wanted = wanted.boundedTo(display->availableGeometry().size());
    resize(wanted);
}

void MainWindow::putPlacement()
{
    MainWindowPlacement &placement = m_manager->placement;
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    // This is the inverse of takePlacement's conversion: at 96 DPI, 480 pixels × 1440 / 96 gives
    // 7200 twips.
    auto twips = [dpi](int pixels) { return int(std::lround(pixels * kTwipsPerInch / dpi)); };
    // The restored geometry is saved, so a maximized window stores the size it returns to;
    // geometry() is used when no normal geometry is known.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    placement.left = twips(x());
    placement.top = twips(y());
    placement.width = twips(normal.width());
    placement.height = twips(normal.height());
    // Minimized is tested first, so a window that is both minimized and maximized stores
    // StateMinimized.
    placement.windowState = isMinimized() ? StateMinimized : isMaximized() ? StateMaximized : StateNormal;
    m_manager->writePlacement = !isMinimized();
}

bool MainWindow::writeprofilesettings(const QString &fileName)
{
    // The window's placement is copied into the manager before saving, so the file carries its
    // current position.
    putPlacement();
    return m_manager->save(fileName);
}

QList<SessionWindow *> MainWindow::sessionWindows() const
{
    QList<SessionWindow *> windows;
    // The windows come in the manager's session order, and sessions with no registered window are
    // skipped.
    for (SessionEngine *session : m_manager->sessions()) {
        if (SessionWindow *window = m_windows.value(session))
            windows << window;
    }
    return windows;
}
