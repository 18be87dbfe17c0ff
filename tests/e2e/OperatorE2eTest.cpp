// The program as operators drive it from a shell: its command line, what
// vellocactl prints, the status and byte counters of the sessions, and the
// status lines the daemon writes.
#include "E2eSupport.h"
#include "PtyServerRun.h"

#include "support/ProgramRun.h"
#include "support/Wait.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace e2e;

namespace {

QStringList entriesUnder(const QString &folder)
{
    QStringList entries;
    // Hidden and system entries count too, recursively, so any file the program creates anywhere
    // under the root changes the list.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    return entries;
}

ProgramOutcome vellocactl(const VellocaProcess &velloca, const QStringList &arguments)
{
    // The tool gets the environment of the daemon under test, so its commands reach that daemon
    // and the outputs below describe its sessions.
    return runProgram(builtProgramPath(QStringLiteral("vellocactl")), arguments, velloca.environment());
}

bool isIsoTime(const QJsonValue &value)
{
    // A null or non-string value gives an empty string and so an invalid time, which makes this
    // false for a session that has no "since".
    return QDateTime::fromString(value.toString(), Qt::ISODate).isValid();
}

} // namespace

TEST(OperatorE2e, HelpVersionAndUnknownOptionsAnswerAtOnceAndWriteNothing)
{
    VellocaProcess velloca;
    ASSERT_TRUE(velloca.isValid());
    const QString program = VellocaProcess::programPath();
    // A snapshot taken before any run; it is compared with the one taken at the end to show that
    // none of these invocations wrote anything.
    const QStringList before = entriesUnder(velloca.rootPath());

    const ProgramOutcome help = runProgram(program, { "--help" }, velloca.environment());
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QLatin1String("usage: velloca"))) << help.out.toStdString();
    for (const char *topic : { "-IH", "--headless", "CONFIGURATION-FILE", "XDG_RUNTIME_DIR", "default.vlk", "/run/velloca" })
        EXPECT_TRUE(help.out.contains(QLatin1String(topic))) << topic;
    // The short option must print exactly the same text as --help.
    EXPECT_EQ(runProgram(program, { "-h" }, velloca.environment()).out, help.out);

    const ProgramOutcome version = runProgram(program, { "--version" }, velloca.environment());
    EXPECT_EQ(version.exitCode, 0);
    // The anchors require the whole output to be the version line with a single trailing newline.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Velloca 1\\.\\d+\\.\\d+\\n$")).match(version.out).hasMatch())
        << version.out.toStdString();

    const QList<QStringList> mistakes { { "--bogus" }, { "-x", "line4.vlk" }, { "line4.vlk", "--verbose" } };
    for (const QStringList &arguments : mistakes) {
        const ProgramOutcome wrong = runProgram(program, arguments, velloca.environment());
        EXPECT_EQ(wrong.exitCode, 2) << arguments.join(u' ').toStdString();
        // The unknown option may come before or after the file name: for {"-x", "line4.vlk"} it is
        // "-x", and for {"line4.vlk", "--verbose"} it is "--verbose".
        const QString option = arguments.first().startsWith(u'-') ? arguments.first() : arguments.last();
        EXPECT_TRUE(wrong.err.contains(QStringLiteral("unknown option ") + option)) << wrong.err.toStdString();
        EXPECT_TRUE(wrong.out.isEmpty());
    }
    EXPECT_EQ(entriesUnder(velloca.rootPath()), before) << "the program wrote or made something";
}

TEST(OperatorE2e, StatusAndListCountEveryByteAndVellocactlPrintsWhatCameBack)
{
    // Session2 wants a port that is taken: its activation fails.
    QTcpServer occupier;
    // Port 0 gives an ephemeral port that this server then holds, so Session2, set up for it,
    // cannot listen there.
    ASSERT_TRUE(occupier.listen(QHostAddress::LocalHost, 0));
    PtyServerRun run;
    // Session2 uses connector 4 with a virtual port and does not activate itself, and sessions=2
    // makes the global section declare both sessions.
    ASSERT_TRUE(run.start({}, serverSessionSection(2, 4, occupier.serverPort(), false, true), 2));
    VellocaProcess &velloca = run.velloca;

    const ProgramOutcome accepted = vellocactl(velloca, { "Session1", "[COMSETTINGS=9600,N,8,1]" });
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err.toStdString();
    EXPECT_EQ(accepted.out, QStringLiteral("accepted\n"));
    // COM3 addresses Session1 by its connector. It is already active through AutoActivate, so a
    // second activation is refused and the tool exits 1.
    const ProgramOutcome already = vellocactl(velloca, { "COM3", "[ACTIVATE]" });
    EXPECT_EQ(already.exitCode, 1);
    EXPECT_EQ(already.out, QStringLiteral("refused\n"));
    const ProgramOutcome failed = vellocactl(velloca, { "Session2", "[ACTIVATE]" });
    EXPECT_EQ(failed.exitCode, 1) << "an activation that failed was reported as accepted";
    EXPECT_EQ(failed.out, QStringLiteral("refused\n"));

    const auto client = connectedClient(run.port);
    // Waiting until the client is counted matters because serial bytes sent before that are
    // dropped and would be missing from the counters.
    ASSERT_TRUE(velloca.waitForLogLine(serverLogLine(QStringLiteral("TCP/IP Status: Connected (1)"), run.port)));
    const QByteArray fromDevice = allByteValues(3000, 1);
    ASSERT_TRUE(run.device.write(fromDevice));
    ASSERT_TRUE(sameBytes(readFromDevice(*client, int(fromDevice.size())), fromDevice));
    const QByteArray fromNetwork = allByteValues(5000, 2);
    client->write(fromNetwork);
    // These 3000 and 5000 bytes are the figures that the status counters must show below.
    ASSERT_TRUE(sameBytes(run.device.read(int(fromNetwork.size()), 10000), fromNetwork));

    const ProgramOutcome status = vellocactl(velloca, { "COM3", "[STATUS]" });
    ASSERT_EQ(status.exitCode, 0) << status.err.toStdString();
    const QJsonObject first = QJsonDocument::fromJson(status.out.toUtf8()).object();
    const QJsonObject expected { { "session", 1 }, { "topic", "COM3" }, { "active", true }, { "state", "active" },
                                 { "role", "server" }, { "protocol", "tcp" }, { "device", run.device.slavePath() },
                                 { "tcp_status", "TCP/IP Status: Connected (1)" }, { "serial_to_network_bytes", 3000 },
                                 { "network_to_serial_bytes", 5000 }, { "discarded_bytes", 0 } };
    // Comparing key by key tolerates extra fields and names the key that differs.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(first[it.key()], it.value()) << qPrintable(it.key());
    EXPECT_TRUE(isIsoTime(first[u"since"])) << status.out.toStdString();
    const QJsonArray clients = first[u"clients"].toArray();
    ASSERT_EQ(clients.size(), 1) << status.out.toStdString();
    EXPECT_EQ(clients[0][u"address"].toString(), QStringLiteral("127.0.0.1"));
    // The client is identified by its own source port, as the daemon sees it.
    EXPECT_EQ(clients[0][u"port"].toInt(), client->localPort());
    EXPECT_TRUE(isIsoTime(clients[0][u"since"]));

    const ProgramOutcome list = vellocactl(velloca, { "System", "[LIST]" });
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    const QJsonArray sessions = QJsonDocument::fromJson(list.out.toUtf8()).array();
    ASSERT_EQ(sessions.size(), 2) << list.out.toStdString();
    // The list entry must equal the earlier status object exactly, so no counter may have changed
    // between the two calls.
    EXPECT_EQ(sessions[0].toObject(), first);
    const QJsonObject second = sessions[1].toObject();
    EXPECT_EQ(second[u"session"].toInt(), 2);
    EXPECT_FALSE(second[u"active"].toBool());
    EXPECT_EQ(second[u"state"].toString(), QStringLiteral("inactive"));
    // An inactive session still reports the path of the virtual port it would create, under the
    // run's virtual-port folder.
    EXPECT_EQ(second[u"device"].toString(), velloca.virtualPortFolder() + QStringLiteral("/COM4"));
    EXPECT_TRUE(second[u"since"].isNull());
    EXPECT_TRUE(second[u"clients"].toArray().isEmpty());

    const ProgramOutcome table = vellocactl(velloca, { "status" });
    EXPECT_EQ(table.exitCode, 0);
    EXPECT_TRUE(table.out.startsWith(QLatin1String("SESSION"))) << table.out.toStdString();
    // One row per session, with columns separated by runs of spaces: the same client count and
    // byte counters that the JSON showed.
    EXPECT_TRUE(table.out.contains(QRegularExpression(QStringLiteral("\\n1 +COM3 +active +server +tcp +1 +3000 +5000 +0"))))
        << table.out.toStdString();

    // Each status change was a line on stderr, named by session and connector.
    for (const char *line : { "Session1 COM3: TCP/IP Status: Connected (1)\n", "Session2 COM4: TCP/IP Status: Error - " })
        EXPECT_TRUE(waitUntil([&] { return run.velloca.standardError().contains(line); })) << line;
}
