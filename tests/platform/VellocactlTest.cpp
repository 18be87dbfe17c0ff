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

QString vellocactlPath()
{
    return builtProgramPath(QStringLiteral("vellocactl"));
}

ProgramOutcome runVellocactl(const QStringList &arguments,
                             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    // Longer than the client's own 10 s reply time-out.
    return runProgram(vellocactlPath(), arguments, environment, 30000);
}

class VellocactlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(vellocactlPath()).isExecutable())
            << "build the vellocactl target first: " << vellocactlPath().toStdString();
    }
};

} // namespace

TEST_F(VellocactlTest, ExitStatusFollowsTheReply)
{
    QTemporaryDir temporary;
    QList<QPair<QString, QString>> calls;
    CommandChannel channel([&](const QString &topic, const QString &command) {
        calls.append({ topic, command });
        return command != QLatin1String("[APPEXIT]");
    });
    ASSERT_TRUE(channel.listen(temporary.path()));
    const QString socket = channel.socketPath();

    // The command's words are joined by blanks.
    ProgramOutcome accepted = runVellocactl({ "--socket", socket, "COM3", "[COMSETTINGS=9600,", "N,8,1]" });
    ASSERT_TRUE(accepted.finished);
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err.toStdString();
    EXPECT_EQ(accepted.out, QStringLiteral("accepted\n"));
    EXPECT_TRUE(accepted.err.isEmpty());

    ProgramOutcome refused = runVellocactl({ "--socket", socket, "COM3", "[APPEXIT]" });
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.exitCode, 1) << refused.err.toStdString();
    EXPECT_EQ(refused.out, QStringLiteral("refused\n"));

    const QList<QPair<QString, QString>> expected { { "COM3", "[COMSETTINGS=9600, N,8,1]" },
                                                    { "COM3", "[APPEXIT]" } };
    EXPECT_EQ(calls, expected);

    // Without --socket the client finds the first program's channel.
    QTemporaryDir runtime;
    CommandChannel inRuntimeFolder([](const QString &, const QString &) { return true; });
    ASSERT_TRUE(inRuntimeFolder.listen(runtime.filePath(QStringLiteral("velloca"))));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    ProgramOutcome byDefault = runVellocactl({ "System", "[APPEXIT]" }, environment);
    ASSERT_TRUE(byDefault.finished);
    EXPECT_EQ(byDefault.exitCode, 0) << byDefault.err.toStdString();
}

TEST_F(VellocactlTest, ReportsAnUnreachableHangingUpOrSilentChannelByItsPath)
{
    QTemporaryDir temporary;
    const QString missing = temporary.filePath(QStringLiteral("control"));
    ProgramOutcome nobody = runVellocactl({ "--socket", missing, "System", "[APPEXIT]" });
    ASSERT_TRUE(nobody.finished);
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
    ProgramOutcome cut = runVellocactl({ "--socket", hangsUpPath, "System", "[APPEXIT]" });
    ASSERT_TRUE(cut.finished);
    EXPECT_EQ(cut.exitCode, 2);
    EXPECT_TRUE(cut.err.contains(hangsUpPath)) << cut.err.toStdString();

    QElapsedTimer clock;
    clock.start();
    ProgramOutcome unanswered = runVellocactl({ "--socket", silentPath, "System", "[APPEXIT]" });
    ASSERT_TRUE(unanswered.finished);
    EXPECT_EQ(unanswered.exitCode, 2);
    EXPECT_GE(clock.elapsed(), 9000);
    EXPECT_TRUE(unanswered.err.contains(silentPath) && unanswered.err.contains(QLatin1String("no reply")))
        << unanswered.err.toStdString();
}

TEST_F(VellocactlTest, ExplainsItsUsage)
{
    ProgramOutcome help = runVellocactl({ "--help" });
    ASSERT_TRUE(help.finished);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QLatin1String("usage: vellocactl"))) << help.out.toStdString();

    const QList<QStringList> wrong { {},
                                     { "System" },
                                     { "--socket" },
                                     { "--socket", "/tmp/x" },
                                     { "--bogus", "System", "[APPEXIT]" },
                                     { "Sys\ttem", "[APPEXIT]" },
                                     { "System", "[APPEXIT]\nCOM1\t[ACTIVATE]" } };
    for (const QStringList &arguments : wrong) {
        ProgramOutcome outcome = runVellocactl(arguments);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(outcome.err.contains(QLatin1String("usage: vellocactl"))) << outcome.err.toStdString();
    }
}
