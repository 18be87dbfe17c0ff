#pragma once

#include <QString>

#include <optional>

// What both programs, velloca and velloca-desktop, do first.

// A program started with stdin, stdout or stderr closed would hand those
// numbers to the first files it opens, and the next warning written to
// "stderr" would land in one of them. Opens /dev/null on each of 0, 1 and 2
// that is closed; call first thing in main().
void openMissingStandardDescriptors();

// The command line as the programs read it.
struct ProgramArguments
{
    enum class Action { Run, Help, Version, Fail };
    Action action = Action::Run;
    bool headlessAsked = false;
    // The other arguments as one text (a file name with blanks may come as
    // several arguments): a service switch or the configuration file.
    QString commandLine;
    // For Fail: what is wrong, naming the argument.
    QString problem;
};

// Options start with '-': --headless, --help (-h), --version, and the
// service switches -I, -IH and -U (in any case, blanks around them
// ignored). Any other option is a mistake rather than a file name; after
// "--" every argument is part of the file name.
ProgramArguments parseProgramArguments(int argc, char **argv);

// Help, version or a mistake: prints it (help and version on stdout, a
// mistake with a hint on stderr) and gives the exit status. Nothing when
// the program is to run.
std::optional<int> answerWithoutRunning(const ProgramArguments &arguments);

// Whether velloca runs headless: asked with --headless, or no display at all
// (no DISPLAY, no WAYLAND_DISPLAY, no platform chosen by the user, or Qt's
// offscreen platform). Headless it also gets Qt's own event loop instead of
// GLib's.
bool chooseHeadless(bool asked);

void nameApplication();
