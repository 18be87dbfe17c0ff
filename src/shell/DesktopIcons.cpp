/*
 * Builds icons from the desktop theme with a fallback to the program's own resource pictures. It
 * also assigns those icons to the main window's actions by object name, using a fixed table.
 */
#include "DesktopIcons.h"

#include <QAction>
#include <QWidget>

namespace {

// The menu commands that have a usual picture, by object name.
struct ActionIcon
{
    const char *action;
    const char *icon;
};

// Several actions may share one icon. A table name with no matching action is simply skipped.
constexpr ActionIcon kActionIcons[] = {
    { "mnuFileNew", "document-new" },
    { "mnuFileOpen", "document-open" },
    { "mnuFileClose", "window-close" },
    { "mnuFileSave", "document-save" },
    { "mnuFileSaveAs", "document-save-as" },
    { "mnuOptions_0", "preferences-system" },
    { "mPassword", "dialog-password" },
    { "mnuFileExit", "application-exit" },
    { "mPingTool", "network-transmit-receive" },
    { "mResolve", "system-search" },
    { "mSerialDevices", "drive-removable-media" },
    { "mnuHelpContents", "help-contents" },
    { "mnuOrvane", "internet-web-browser" },
    { "mnuHelpAbout", "help-about" },
    { "mnuAbout", "help-about" },
    { "mnuExit", "application-exit" },
};

} // namespace

QIcon themeIcon(const QString &name)
{
    QIcon own;
    // For example, "document-new" at size 24 loads ":/icons/24/document-new.png". QIcon::fromTheme
    // returns this set only when the theme lacks the name.
    for (int size : { 16, 24, 32, 48 })
        own.addFile(QStringLiteral(":/icons/%1/%2.png").arg(size).arg(name), QSize(size, size));
    return QIcon::fromTheme(name, own);
}

QIcon appIcon()
{
    return themeIcon(QStringLiteral("velloca"));
}

void setMenuIcons(QWidget *mainWindow)
{
    for (const ActionIcon &entry : kActionIcons) {
        const QIcon icon = themeIcon(QLatin1String(entry.icon));
        // findChildren searches at any depth, so every action with that object name under the
        // window gets the icon.
        for (QAction *action : mainWindow->findChildren<QAction *>(QLatin1String(entry.action)))
            action->setIcon(icon);
    }
}
