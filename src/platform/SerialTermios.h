#pragma once

#include "SerialSettingsText.h"

#include <termios.h>

// Line settings as a tty's termios holds them, and back. Speeds beyond the
// standard list read as `fallbackBaud`.
SerialLineSettings lineSettingsFromTermios(const termios &settings, qint32 fallbackBaud);
void putLineSettingsIntoTermios(const SerialLineSettings &line, termios &settings);
