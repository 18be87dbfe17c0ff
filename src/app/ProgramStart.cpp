/*
 * Holds the start-up steps both programs share, in the order their main functions call them. First
 * the closed standard descriptors are filled, then the command line is read into a
 * ProgramArguments, which answerWithoutRunning checks and which can end the run for help, version
 * or a mistake. For velloca, headless mode is then chosen before the application object exists,
 * and the application is named once it does. Apart from the ProgramArguments value passed between
 * the two calls, the steps share no state; chooseHeadless works only on the environment.
 */
#include "ProgramStart.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kExitUsage = 2;

const char kUsage[] = R"usage(usage: velloca [--headless] [--] [CONFIGURATION-FILE]
       velloca -I | -IH | -U
       velloca --help | --version

Bridges serial ports and the network. Sessions saved as active start at
once; on exit the configuration is saved to the default file.

  CONFIGURATION-FILE  load this file instead of the default one
  -I                  install and enable the systemd service (after the network)
  -IH                 install the service without a display or network dependency
  -U                  disable, stop and remove the service
  --headless          run without windows even where there is a display
  -h, --help          print this help and exit
  --version           print the version and exit
  --                  what follows is the file name, even if it starts with '-'

Headless, each status change is written to stderr (to the journal under
systemd), one line per change: "Session2 COM3: TCP/IP Status: Connected (1)".

Environment:
  XDG_CONFIG_HOME     configuration folder (default ~/.config)
  XDG_RUNTIME_DIR     runtime folder (command channel, virtual ports)
  RUNTIME_DIRECTORY   set by systemd for the system service: /run/velloca
  DISPLAY, WAYLAND_DISPLAY  with a display, velloca-desktop opens the windows
  QT_QPA_PLATFORM     the Qt platform; offscreen runs without windows
  LANG                a Japanese locale gives Japanese texts

Files:
  $XDG_CONFIG_HOME/velloca/default.vlk   default configuration
  $XDG_CONFIG_HOME/velloca/errorlog.txt  error log
  $XDG_RUNTIME_DIR/velloca/control       command channel (see vellocactl(1))
  $XDG_RUNTIME_DIR/velloca/COMn          virtual serial ports
                                         (/tmp/velloca-UID without a runtime folder,
                                         /run/velloca for the system service)
)usage";

// Trimmed and upper-cased first, so " -ih " and "-u" count as switches. They then go into the
// command line text instead of being refused as unknown options.
bool isServiceSwitch(const QString &argument)
{
    const QString word = argument.trimmed().toUpper();
    return word == QLatin1String("-I") || word == QLatin1String("-IH") || word == QLatin1String("-U");
}

} // namespace

void openMissingStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        // A number counts as closed only when fcntl fails with EBADF. Any other failure leaves it
        // alone, so an open descriptor is never covered.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() returns the lowest free number, which is fd itself.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // Numbers are filled from 0 upward, so all lower ones are open by the time a higher one is
        // reached. If open still returns another number, that descriptor is closed again so
        // nothing is left over.
        if (opened >= 0 && opened != fd)
            ::close(opened);
    }
}

ProgramArguments parseProgramArguments(int argc, char **argv)
{
    ProgramArguments parsed;
    QStringList words;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        // The '-' test uses the trimmed text, so " -x" counts as an option. Service switches pass
        // as words despite their dash.
        if (optionsEnded || !argument.trimmed().startsWith(QLatin1Char('-')) || isServiceSwitch(argument)) {
            words << argument;
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--headless")) {
            parsed.headlessAsked = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            // Help overwrites whatever came before, so "--bogus --help" prints help, while "--help
            // --bogus" ends as Fail. Version replaces neither Help nor Fail, and only the first
            // unknown option is named.
            parsed.action = ProgramArguments::Action::Help;
        } else if (argument == QLatin1String("--version")) {
            if (parsed.action == ProgramArguments::Action::Run)
                parsed.action = ProgramArguments::Action::Version;
        } else if (parsed.action != ProgramArguments::Action::Fail) {
            parsed.action = ProgramArguments::Action::Fail;
            parsed.problem = QStringLiteral("unknown option %1").arg(argument);
        }
    }
    // Joined with single blanks, so the arguments "My" and "Config.vlk" become "My Config.vlk";
    // blanks inside one argument stay as they are.
    parsed.commandLine = words.join(u' ');
    return parsed;
}

std::optional<int> answerWithoutRunning(const ProgramArguments &arguments)
{
    switch (arguments.action) {
    case ProgramArguments::Action::Run:
        return std::nullopt;
    case ProgramArguments::Action::Help:
        QTextStream(stdout) << kUsage;
        return 0;
    case ProgramArguments::Action::Version:
        QTextStream(stdout) << "Velloca " << VELLOCA_VERSION << '\n';
        return 0;
    case ProgramArguments::Action::Fail:
        break;
    }
    QTextStream(stderr) << "velloca: " << arguments.problem << "\nTry 'velloca --help'.\n";
    return kExitUsage;
}

bool chooseHeadless(bool asked)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool noDisplay = platform.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // noDisplay needs QT_QPA_PLATFORM unset or empty. With it set to, say, xcb and no DISPLAY, the
    // result is not headless unless --headless was given; "offscreen" is headless either way.
    const bool headless = asked || noDisplay || platform == "offscreen";
    // Headless there is no desktop whose GLib main loop must be shared. Qt's
    // own poll loop moves a block with three system calls (poll, read,
    // write); the GLib loop adds an eventfd wake-up each time a socket
    // notifier is switched on or off, which is once per block.
    if (headless)
        qputenv("QT_NO_GLIB", "1");
    return headless;
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Velloca"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLOCA_VERSION));
}
