// velloca: the daemon, the session manager on a core application. With a
// display it hands over to velloca-desktop.
#include "DesktopLaunch.h"
#include "ProgramStart.h"
#include "StatusLineOutput.h"

#include "platform/UnixSignalWatcher.h"
#include "session/SessionManager.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

namespace {

constexpr int kStartUpDelayMs = 1000;
constexpr int kExitDelayMs = 500;

} // namespace

int main(int argc, char **argv)
{
    openMissingStandardDescriptors();
    const ProgramArguments arguments = parseProgramArguments(argc, argv);
    if (const std::optional<int> status = answerWithoutRunning(arguments))
        return *status;
    // Without the headless choice, velloca hands over to velloca-desktop. If execDesktopProgram
    // returns, its error is printed and this process carries on as the daemon.
    if (!chooseHeadless(arguments.headlessAsked)) {
        QString error;
        execDesktopProgram(argv, &error);
        QTextStream(stderr) << "velloca: " << error << "; running without windows\n";
    }
    const QString commandLine = arguments.commandLine;
    QCoreApplication app(argc, argv);
    nameApplication();
    SessionManager manager;
    manager.headless = true;
    StatusLineOutput statusOutput(&manager);

    // Set when the manager finishes on its own, so that status, not the one exec returns, becomes
    // the exit status.
    int earlyExitStatus = -1;
    QObject::connect(&manager, &SessionManager::finished, &app, [&](int status) {
        earlyExitStatus = status;
        QCoreApplication::exit(status);
    });
    // Shared by termination signals and the delayed exit request: the manager is shut down before
    // the loop quits.
    auto shutDown = [&manager] {
        manager.shutDown();
        QCoreApplication::quit();
    };
    // The command that asked for the exit is answered first.
    QObject::connect(&manager, &SessionManager::exitRequested, &app,
                     [&] { QTimer::singleShot(kExitDelayMs, &app, shutDown); });
    UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &app, shutDown);
    // One second after start-up the command line is first offered as a service switch; when it is
    // none, it is used as the configuration file to start from. The manager is the timer's
    // context, so the call is dropped if the manager is destroyed first.
    QTimer::singleShot(kStartUpDelayMs, &manager, [&] {
        if (!manager.handleServiceSwitch(commandLine))
            manager.startUp(commandLine);
    });

    const int status = app.exec();
    return earlyExitStatus >= 0 ? earlyExitStatus : status;
}
