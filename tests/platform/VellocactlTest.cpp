// Runs the real vellocactl against a channel in this process. The event
// loop keeps running while the child works, so the channel can answer it.
#include "platform/CommandChannel.h"
#include "support/ProgramRun.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs it to its end; longer than the client's own 10 s reply time-out.
ProgramOutcome runVellocactl(const QStringList &arguments)
{
    const QString program = builtProgramPath(QStringLiteral("vellocactl"));
    EXPECT_TRUE(QFileInfo(program).isExecutable()) << "build the vellocactl target first: " << program.toStdString();
    ProgramOutcome outcome = runProgram(program, arguments, QProcessEnvironment::systemEnvironment(), 30000);
    EXPECT_TRUE(outcome.finished) << arguments.join(u' ').toStdString();
    return outcome;
}

} // namespace

// Refusals, and the channel found without --socket, are checked against
// the real program in OperatorE2e.
TEST(VellocactlTest, TheCommandsWordsAreJoinedByBlanksAnAcceptedCommandExitsWithZeroAndUsageIsExplained)
{
    QTemporaryDir temporary;
    QList<QPair<QString, QString>> calls;
    CommandChannel channel([&](const QString &topic, const QString &command) {
        calls.append({ topic, command });
        return true;
    });
    ASSERT_TRUE(channel.listen(temporary.path()));
    const ProgramOutcome accepted =
        runVellocactl({ "--socket", channel.socketPath(), "COM3", "[COMSETTINGS=9600,", "N,8,1]" });
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err.toStdString();
    EXPECT_EQ(accepted.out, QStringLiteral("accepted\n"));
    EXPECT_TRUE(accepted.err.isEmpty());
    EXPECT_EQ(calls, (QList<QPair<QString, QString>> { { "COM3", "[COMSETTINGS=9600, N,8,1]" } }));

    // It explains its usage when asked, and when the arguments are wrong.
    const ProgramOutcome help = runVellocactl({ "--help" });
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QLatin1String("usage: vellocactl"))) << help.out.toStdString();

    const QList<QStringList> wrong { {}, { "System" }, { "--socket" }, { "--socket", "/tmp/x" },
                                     { "--bogus", "System", "[APPEXIT]" }, { "Sys\ttem", "[APPEXIT]" },
                                     { "System", "[APPEXIT]\nCOM1\t[ACTIVATE]" } };
    for (const QStringList &arguments : wrong) {
        const ProgramOutcome outcome = runVellocactl(arguments);
        EXPECT_EQ(outcome.exitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(outcome.err.contains(QLatin1String("usage: vellocactl"))) << outcome.err.toStdString();
    }
}

TEST(VellocactlTest, ReportsAnUnreachableHangingUpOrSilentChannelByItsPath)
{
    QTemporaryDir temporary;
    const QString missing = temporary.filePath(QStringLiteral("control"));
    const ProgramOutcome nobody = runVellocactl({ "--socket", missing, "System", "[APPEXIT]" });
    EXPECT_EQ(nobody.exitCode, 2);
    EXPECT_TRUE(nobody.err.contains(missing)) << nobody.err.toStdString();
    EXPECT_EQ(nobody.err.count(QLatin1Char('\n')), 1) << nobody.err.toStdString();

    // A server that hangs up on the request without answering, and one that never answers.
    QLocalServer hangsUp, silent;
    const QString hangsUpPath = temporary.filePath(QStringLiteral("hangs-up"));
    const QString silentPath = temporary.filePath(QStringLiteral("silent"));
    ASSERT_TRUE(hangsUp.listen(hangsUpPath) && silent.listen(silentPath));
    QObject::connect(&hangsUp, &QLocalServer::newConnection, [&] {
        QLocalSocket *socket = hangsUp.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            if (socket->canReadLine())
                socket->abort();
        });
    });
    const ProgramOutcome cut = runVellocactl({ "--socket", hangsUpPath, "System", "[APPEXIT]" });
    EXPECT_EQ(cut.exitCode, 2);
    EXPECT_TRUE(cut.err.contains(hangsUpPath)) << cut.err.toStdString();

    QElapsedTimer clock;
    clock.start();
    const ProgramOutcome unanswered = runVellocactl({ "--socket", silentPath, "System", "[APPEXIT]" });
    EXPECT_EQ(unanswered.exitCode, 2);
    EXPECT_GE(clock.elapsed(), 9000);
    EXPECT_TRUE(unanswered.err.contains(silentPath) && unanswered.err.contains(QLatin1String("no reply")))
        << unanswered.err.toStdString();
}
