#pragma once

#include <QString>
#include <QUrl>

// Where the user manual (manual.html) is, so Help can open it.

// The installed manual, found relative to the program so that a relocated
// installation works (<prefix>/bin/velloca reads
// <prefix>/share/doc/velloca/manual.html); when the program runs from its
// build folder, the manual of the source tree it was built from. Empty when
// neither exists.
QString manualPath();

// The same search with explicit places, for callers that know them:
// applicationDir is the folder of the running program, sourceDir the
// source tree (empty: not looked at). Returns an absolute, clean path or
// an empty text.
QString manualPath(const QString &applicationDir, const QString &sourceDir);

// Where the installed manual belongs, whether it is there or not: what a
// user is told to look for when Help finds no manual.
QString installedManualPath();

// The project's home page: the address the build names (VELLOCA_HOMEPAGE),
// else the manual; an empty URL when there is neither.
QUrl homePageUrl();
