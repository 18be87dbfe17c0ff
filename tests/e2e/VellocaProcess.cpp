/*
 * Runs the program as a child process in a home of its own under a temporary directory, and gives
 * the tests its paths, its log and its processes. The constructor lays out the config, home and
 * runtime folders. environment() points HOME and the XDG variables at those folders and drops the
 * display variables. start() writes default.vlk and launches the program with that environment.
 * Every wait polls through waitUntil: for the lock file, for a log line, or for the process to
 * end. An object made with sameHomeAs only shares the other object's path, so that object must
 * outlive it.
 */
#include "VellocaProcess.h"

#include "support/Files.h"
#include "support/ProgramRun.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <algorithm>
#include <csignal>

VellocaProcess::VellocaProcess(const VellocaProcess *sameHomeAs)
{
    // Only the other object's root path is taken, and nothing is created.
    if (sameHomeAs) {
        m_home = sameHomeAs->rootPath();
        return;
    }
    // If the temporary directory could not be made, m_home stays empty, isValid() is false and
    // start() refuses to run.
    if (!m_root.isValid())
        return;
    m_home = m_root.path();
    // mkpath also creates configHome(), the folder above this one.
    QDir().mkpath(configFolder());
    QDir().mkpath(rootPath() + QStringLiteral("/home"));
    QDir().mkpath(runtimeFolder());
    // Qt and the program both insist on a private runtime folder.
    QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

VellocaProcess::~VellocaProcess()
{
    // A child that has already ended needs no cleanup.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGKILL, then a wait of up to 5 s, so the child does not outlive the test.
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString VellocaProcess::programPath()
{
    return builtProgramPath(QStringLiteral("velloca"));
}

QString VellocaProcess::configHome() const
{
    return rootPath() + QStringLiteral("/config");
}

QString VellocaProcess::configFolder() const
{
    return configHome() + QStringLiteral("/velloca");
}

QString VellocaProcess::runtimeFolder() const
{
    return rootPath() + QStringLiteral("/runtime");
}

QString VellocaProcess::virtualPortFolder() const
{
    return runtimeFolder() + QStringLiteral("/velloca");
}

QString VellocaProcess::defaultConfigPath() const
{
    return configFolder() + QStringLiteral("/default.vlk");
}

QString VellocaProcess::errorLogPath() const
{
    return configFolder() + QStringLiteral("/errorlog.txt");
}

QProcessEnvironment VellocaProcess::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The caller's display and platform settings are dropped so they do not carry over into the
    // child.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("HOME"), rootPath() + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    // Values from setEnvironmentValue go in last, so they override the ones above, even HOME or
    // the XDG folders.
    environment.insert(m_extraEnvironment);
    return environment;
}

bool VellocaProcess::start(const QByteArray &defaultConfiguration, const QStringList &arguments)
{
    if (!isValid())
        return false;
    // A null array keeps whatever default.vlk is already there, for example from a copy in the
    // same home. An empty but non-null one writes an empty file.
    if (!defaultConfiguration.isNull() && !writeFile(defaultConfigPath(), defaultConfiguration))
        return false;

    m_process.setProcessEnvironment(environment());
    m_process.setWorkingDirectory(m_workingDirectory.isEmpty() ? rootPath() : m_workingDirectory);
    if (m_closeStandardDescriptors) {
        // The shell binds "$0" to programPath() and "$@" to the arguments, closes descriptors 0, 1
        // and 2, then execs. The program starts with those streams closed, not redirected.
        m_process.setProgram(QStringLiteral("/bin/sh"));
        m_process.setArguments(QStringList { QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" <&- >&- 2>&-"),
                                             programPath() }
                               + arguments);
    } else {
        m_process.setProgram(programPath());
        m_process.setArguments(arguments);
    }
    m_process.start();
    // Waits up to 10 s to leave the Starting state either way. The result is true only if the
    // process reached Running rather than failing.
    return waitUntil([this] { return m_process.state() != QProcess::Starting; }, 10000)
        && m_process.state() == QProcess::Running;
}

bool VellocaProcess::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

qint64 VellocaProcess::processId() const
{
    return m_process.processId();
}

bool VellocaProcess::waitForStartUp(int timeoutMs)
{
    const QString lock = virtualPortFolder() + QStringLiteral("/instance.lock");
    // An exit ends the wait early, and the final isRunning() turns such an exit into false.
    return waitUntil([&] { return QFileInfo::exists(lock) || !isRunning(); }, timeoutMs) && isRunning();
}

QString VellocaProcess::errorLog() const
{
    return fileText(errorLogPath());
}

QStringList VellocaProcess::logLines() const
{
    // The program ends its log lines in CRLF.
    QStringList lines = errorLog().split(QStringLiteral("\r\n"));
    // A line still being written has no line end yet.
    lines.removeLast();
    return lines;
}

bool VellocaProcess::waitForLogLine(const QString &substring, int timeoutMs)
{
    return waitForLogLine([&](const QString &line) { return line.contains(substring); }, timeoutMs);
}

bool VellocaProcess::waitForLogLine(const std::function<bool(const QString &)> &matches, int timeoutMs)
{
    return waitUntil([&] {
        // The whole log is re-read on every poll, so a line written before this call also matches.
        const QStringList lines = logLines();
        return std::any_of(lines.cbegin(), lines.cend(), matches);
    }, timeoutMs);
}

bool VellocaProcess::terminate(int timeoutMs)
{
    // Nothing was sent, so a child that has already exited gives false.
    if (!isRunning())
        return false;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    return waitForExit(timeoutMs);
}

bool VellocaProcess::waitForExit(int timeoutMs)
{
    return waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
}

QByteArray VellocaProcess::standardError()
{
    // readAllStandardError drains Qt's buffer, so the output is accumulated and each call returns
    // everything seen so far.
    m_stderr += m_process.readAllStandardError();
    return m_stderr;
}

QList<qint64> VellocaProcess::processesOfThisRun() const
{
    // Any process started with this environment carries this exact entry, and the path is unique
    // to this run's temporary directory.
    const QByteArray marker = "XDG_CONFIG_HOME=" + QFile::encodeName(configHome());
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        // Only numeric /proc entries are processes.
        if (!isNumber)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        // Processes that have gone, or whose environment cannot be read, are skipped.
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        // environ holds NUL-separated NAME=value entries. Comparing whole entries keeps a longer
        // path that merely starts with this one from matching.
        const QList<QByteArray> variables = environ.readAll().split('\0');
        if (variables.contains(marker))
            found << pid;
    }
    return found;
}
