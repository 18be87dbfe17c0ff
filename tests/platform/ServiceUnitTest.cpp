#include "platform/JournalStream.h"
#include "platform/ServiceNotifier.h"
#include "platform/ServiceSwitch.h"
#include "platform/ServiceUnit.h"
#include "support/EnvironmentScope.h"
#include "support/FdIo.h"
#include "support/UnixSocket.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stands in for systemctl: records each call's arguments in calls.log next
// to itself, fails a verb when a file fail-<verb> is there and hangs when a
// file hang is there.
const char kFakeSystemctl[] = R"(#!/bin/sh
here=$(dirname "$0")
echo "$*" >> "$here/calls.log"
for word in "$@"; do
    case "$word" in --*) ;; *) verb=$word; break ;; esac
done
[ -e "$here/hang" ] && exec sleep 60
if [ -e "$here/fail-$verb" ]; then
    echo "Failed to $verb unit: Access denied" >&2
    exit 1
fi
exit 0
)";

class ServiceUnitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(writeFile(binFile(QStringLiteral("systemctl")), kFakeSystemctl, kOwnerExecutable));
        m_paths = { .unitFolder = m_dir.filePath(QStringLiteral("units")), .systemctl = binFile(QStringLiteral("systemctl")),
                    .configHome = m_dir.filePath(QStringLiteral("config")), .commandTimeoutMs = 10000 };
    }

    QString binFile(const QString &name) const { return m_dir.filePath(QStringLiteral("bin/") + name); }
    QString unitPath() const { return m_paths.unitFolder + QStringLiteral("/velloca.service"); }
    QStringList calls() const
    {
        return fileText(binFile(QStringLiteral("calls.log"))).split(u'\n', Qt::SkipEmptyParts);
    }
    void clearCalls() const { QFile::remove(binFile(QStringLiteral("calls.log"))); }
    void failVerb(const QString &verb) const
    {
        ASSERT_TRUE(writeFile(binFile(QStringLiteral("fail-") + verb), {}));
    }

    QTemporaryDir m_dir;
    ServicePaths m_paths;
};

} // namespace

TEST(ServiceSwitch, OnlyTheWholeTrimmedCommandLineIsASwitch)
{
    const struct {
        const char *commandLine;
        ServiceSwitch expected;
    } cases[] = {
        { "-I", ServiceSwitch::Install },         { "/i", ServiceSwitch::Install },
        { "  -i  ", ServiceSwitch::Install },     { "-IH", ServiceSwitch::InstallHidden },
        { " /ih", ServiceSwitch::InstallHidden }, { "-Ih ", ServiceSwitch::InstallHidden },
        { "-u", ServiceSwitch::Uninstall },       { "\t/U ", ServiceSwitch::Uninstall },
        { "", ServiceSwitch::None },              { "-I extra", ServiceSwitch::None },
        { "\"-I\"", ServiceSwitch::None },        { "I", ServiceSwitch::None },
        { "-IHX", ServiceSwitch::None },          { "my -U.vlk", ServiceSwitch::None },
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseServiceSwitch(QString::fromUtf8(c.commandLine)), c.expected) << c.commandLine;
}

TEST_F(ServiceUnitTest, PlainInstallWaitsForTheNetworkUninstallRemovesItAndHiddenInstallMakesASystemUnitWithoutDisplay)
{
    const QString program = QStringLiteral("/opt/My Programs/velloca");
    const ServiceResult result = installService(m_paths, program, false);
    EXPECT_TRUE(result.ok) << result.detail.toStdString();
    EXPECT_EQ(result.messageId, kServiceInstalledMessage);
    EXPECT_FALSE(result.critical);
    EXPECT_TRUE(result.detail.isEmpty());

    const QStringList unit = fileText(unitPath()).split(u'\n');
    for (const char *line : { "Type=notify", "ExecStart=\"/opt/My Programs/velloca\"", "Wants=network-online.target",
                              "After=network-online.target", "WantedBy=default.target" })
        EXPECT_TRUE(unit.contains(QLatin1String(line))) << line;
    // No display setting; a user service has a home and a runtime folder of its own.
    for (const char *absent : { "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "RuntimeDirectory" })
        EXPECT_FALSE(unit.join(u'\n').contains(QLatin1String(absent))) << absent;
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(unitPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(calls(), (QStringList { "--user daemon-reload", "--user enable velloca.service" }));
    EXPECT_EQ(QDir(m_paths.unitFolder).entryList(QDir::Files | QDir::Hidden),
              QStringList { "velloca.service" }); // no temporary file left

    // Installing again replaces the unit.
    EXPECT_TRUE(installService(m_paths, QStringLiteral("/usr/bin/velloca"), false).ok);
    EXPECT_TRUE(fileText(unitPath()).contains(QStringLiteral("ExecStart=\"/usr/bin/velloca\"\n")));

    // Uninstalling stops, disables and removes the unit; the switch as typed
    // on the command line.
    clearCalls();
    ServiceResult removed = runServiceSwitch(parseServiceSwitch(QStringLiteral(" -u ")), QString(), m_paths);
    EXPECT_TRUE(removed.ok) << removed.detail.toStdString();
    EXPECT_EQ(removed.messageId, kServiceUninstalledMessage);
    EXPECT_FALSE(QFile::exists(unitPath()));
    EXPECT_EQ(calls(), (QStringList { "--user disable --now velloca.service", "--user daemon-reload" }));

    // Nothing installed: a failure that names the missing unit, and no systemctl call.
    clearCalls();
    removed = uninstallService(m_paths);
    EXPECT_FALSE(removed.ok);
    EXPECT_EQ(removed.messageId, kServiceUninstallFailedMessage);
    EXPECT_FALSE(removed.critical);
    EXPECT_TRUE(removed.detail.contains(unitPath())) << removed.detail.toStdString();
    EXPECT_TRUE(calls().isEmpty());

    // systemctl refusing to disable: the unit stays, so the service is still whole.
    ASSERT_TRUE(installService(m_paths, QStringLiteral("/usr/bin/velloca"), false).ok);
    failVerb(QStringLiteral("disable"));
    removed = uninstallService(m_paths);
    EXPECT_FALSE(removed.ok);
    EXPECT_EQ(removed.messageId, kServiceUninstallFailedMessage);
    EXPECT_TRUE(removed.detail.contains(QStringLiteral("Failed to disable unit: Access denied")));
    EXPECT_TRUE(QFile::exists(unitPath()));

    // Not a switch: nothing happens.
    clearCalls();
    removed = runServiceSwitch(parseServiceSwitch(QStringLiteral("my.vlk")), QString(), m_paths);
    EXPECT_TRUE(removed.ok);
    EXPECT_EQ(removed.messageId, 0);
    EXPECT_TRUE(calls().isEmpty());

    // A hidden install is a system service: no dependency, no display, no message.
    m_paths.systemScope = true;
    const ServiceResult hidden = installService(m_paths, QStringLiteral("/usr/bin/velloca"), true);
    EXPECT_TRUE(hidden.ok) << hidden.detail.toStdString();
    EXPECT_EQ(hidden.messageId, 0);
    const QString text = fileText(unitPath());
    EXPECT_FALSE(text.contains(QStringLiteral("network-online")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nEnvironment=QT_QPA_PLATFORM=offscreen\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nWantedBy=multi-user.target\n")));
    // The system service reads the configuration of the user who installed it.
    EXPECT_TRUE(text.contains(QStringLiteral("\nEnvironment=\"XDG_CONFIG_HOME=%1\"\n").arg(m_paths.configHome)));
    // Its command channel is /run/velloca/control, where vellocactl looks.
    EXPECT_TRUE(text.contains(QStringLiteral("\nRuntimeDirectory=velloca\nRuntimeDirectoryMode=0700\n")));
    EXPECT_EQ(calls(), (QStringList { "daemon-reload", "enable velloca.service" }));
}

// systemd's own parser reads the unit back: the executable it resolves must
// be our program, blanks, '%' and '$' included.
TEST_F(ServiceUnitTest, SystemdAcceptsTheUnitForAProgramInAFolderWithBlanks)
{
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    const QString folder = m_dir.filePath(QStringLiteral("My Programs 100% $HOME"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/velloca %n");
    ASSERT_TRUE(writeFile(program, "#!/bin/sh\nexit 0\n", kOwnerExecutable));
    m_paths.systemScope = true;
    m_paths.configHome = m_dir.filePath(QStringLiteral("home 50%/.config"));

    // The check fails for a program that is not there, so it does look at the path.
    const struct { QString program; bool hidden; bool accepted; } rows[] = {
        { program, false, true }, { program, true, true }, { folder + QStringLiteral("/missing"), false, false },
    };
    for (const auto &row : rows) {
        ASSERT_TRUE(installService(m_paths, row.program, row.hidden).ok);
        QProcess verify;
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(analyze, { QStringLiteral("verify"), unitPath() });
        ASSERT_TRUE(verify.waitForFinished(60000));
        EXPECT_EQ(verify.exitCode() == 0, row.accepted) << row.program.toStdString() << ", hidden " << row.hidden << ": "
                                                        << verify.readAll().toStdString();
    }
}

TEST_F(ServiceUnitTest, InstallFailuresSayWhatFailedAndWhy)
{
    // A unit folder under a regular file cannot be created, even by root.
    ASSERT_TRUE(writeFile(m_dir.filePath(QStringLiteral("plain-file")), "x"));
    ServicePaths blocked = m_paths;
    blocked.unitFolder = m_dir.filePath(QStringLiteral("plain-file/units"));
    ServiceResult result = installService(blocked, QStringLiteral("/usr/bin/velloca"), false);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.messageId, kServiceInstallFailedMessage);
    EXPECT_TRUE(result.critical);
    EXPECT_TRUE(result.detail.contains(blocked.unitFolder)) << result.detail.toStdString();
    EXPECT_TRUE(result.detail.contains(QStringLiteral("Not a directory"))) << result.detail.toStdString();
    EXPECT_TRUE(calls().isEmpty());

    // Program paths systemd could never start are refused before anything is written.
    for (const QString &program : { QString(), QStringLiteral("velloca"), QStringLiteral("/opt/o'brien/velloca"),
                                    QStringLiteral("/opt/a\\b/velloca"), QStringLiteral("/opt/x\ny/velloca") }) {
        result = installService(m_paths, program, false);
        EXPECT_FALSE(result.ok) << program.toStdString();
        EXPECT_EQ(result.messageId, kServiceInstallFailedMessage);
        EXPECT_FALSE(result.detail.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(unitPath()));

    // systemctl refusing: its command and its own words reach the user.
    failVerb(QStringLiteral("enable"));
    result = installService(m_paths, QStringLiteral("/usr/bin/velloca"), true);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.messageId, kServiceInstallFailedMessage);
    EXPECT_TRUE(result.detail.contains(QStringLiteral("--user enable velloca.service"))) << result.detail.toStdString();
    EXPECT_TRUE(result.detail.contains(QStringLiteral("exit status 1")));
    EXPECT_TRUE(result.detail.contains(QStringLiteral("Failed to enable unit: Access denied")));

    // No systemctl at all.
    ServicePaths noSystemctl = m_paths;
    noSystemctl.systemctl = m_dir.filePath(QStringLiteral("bin/missing-systemctl"));
    result = installService(noSystemctl, QStringLiteral("/usr/bin/velloca"), false);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.detail.startsWith(QStringLiteral("Cannot run ") + noSystemctl.systemctl))
        << result.detail.toStdString();

    // A systemctl that never answers is given up on after the time-out.
    ASSERT_TRUE(writeFile(binFile(QStringLiteral("hang")), {}));
    m_paths.commandTimeoutMs = 300;
    result = installService(m_paths, QStringLiteral("/usr/bin/velloca"), false);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.detail.contains(QStringLiteral("daemon-reload did not finish within 0.3 s")))
        << result.detail.toStdString();
}

TEST(ServiceNotifier, ReadyAndStoppingReachSystemdAndAreHarmlessWithoutAndOnlyTheStreamItNamesIsTheJournal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EnvironmentScope environment;
    const QString socketPath = dir.filePath(QStringLiteral("notify"));
    // A datagram socket standing in for systemd's notification socket.
    const int socket = unixSocket(socketPath, SOCK_DGRAM | SOCK_NONBLOCK);
    ASSERT_GE(socket, 0);

    environment.set("NOTIFY_SOCKET", QFile::encodeName(socketPath));
    EXPECT_TRUE(notifyServiceReady());
    EXPECT_EQ(readFromFd(socket, 1), QByteArray("READY=1"));
    EXPECT_TRUE(notifyServiceStopping());
    EXPECT_EQ(readFromFd(socket, 1), QByteArray("STOPPING=1"));

    environment.unset("NOTIFY_SOCKET");
    EXPECT_FALSE(notifyServiceReady());
    environment.set("NOTIFY_SOCKET", QFile::encodeName(dir.filePath(QStringLiteral("gone"))));
    EXPECT_FALSE(notifyServiceReady());
    EXPECT_FALSE(notifyServiceStopping());
    ::close(socket);

    // stderr is the journal only when JOURNAL_STREAM names it.
    struct stat info {};
    ASSERT_EQ(::fstat(2, &info), 0);
    const QByteArray device = QByteArray::number(qulonglong(info.st_dev));
    environment.set("JOURNAL_STREAM", device + ':' + QByteArray::number(qulonglong(info.st_ino)));
    EXPECT_TRUE(stderrIsJournal());
    // A child of the service that was handed another stderr, or no stream.
    environment.set("JOURNAL_STREAM", device + ':' + QByteArray::number(qulonglong(info.st_ino) + 1));
    EXPECT_FALSE(stderrIsJournal());
    environment.unset("JOURNAL_STREAM");
    EXPECT_FALSE(stderrIsJournal());
}
