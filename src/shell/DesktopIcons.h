#pragma once

#include <QIcon>

class QWidget;

// The desktop icon theme's icon of that name (freedesktop icon naming), or,
// where the theme has none, the program's own drawing of it in the sizes a
// menu needs on normal and doubled-pixel screens.
QIcon themeIcon(const QString &name);

// The program's icon: the installed "velloca" icon or its own copy.
QIcon appIcon();

// Gives the menu commands of the main window and its tray menu their icons.
void setMenuIcons(QWidget *mainWindow);
