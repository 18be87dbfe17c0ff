// SIGTERM (a service manager, a logout) or SIGHUP (a closed terminal) while
// data streams both ways through a pty session and a virtual port: a quick,
// clean end that saves the sessions and leaves nothing behind.
#include "CommandClient.h"
#include "E2eSupport.h"
#include "PtyServerRun.h"
#include "RawStreams.h"

#include "support/Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace e2e;

TEST(SigtermLoadE2e, SigtermOrHangUpMidTransferExitsWithinTwoSecondsSavesAndLeavesNothingBehind)
{
    // Each signal runs the whole scenario on a fresh PtyServerRun, so nothing from the SIGTERM
    // round carries into the SIGHUP round.
    for (const int signal : { SIGTERM, SIGHUP }) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        PtyServerRun run;
        const quint16 virtualPort = freeTcpPort();
        ASSERT_NE(virtualPort, 0);
        // Session2 listens on virtualPort for COM5, with two sessions in all; the link check below
        // shows it has a virtual port.
        ASSERT_TRUE(run.start({}, serverSessionSection(2, 5, virtualPort, true, true), 2));
        ASSERT_TRUE(run.velloca.waitForLogLine(serverLogLine(QStringLiteral("TCP/IP Status: Listening..."), virtualPort)))
            << qPrintable(run.velloca.errorLog());
        const QString link = run.velloca.virtualPortFolder() + QStringLiteral("/COM5");
        ASSERT_TRUE(isSymbolicLink(link));
        ASSERT_TRUE(QFileInfo::exists(commandChannelPath(run.velloca)));

        const int client = connectTcp(run.port);
        const int virtualClient = connectTcp(virtualPort);
        // O_NONBLOCK keeps the pump's writes and discardInput() from blocking; O_NOCTTY keeps the
        // pty from becoming the test's controlling terminal.
        const int application = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(client, 0);
        ASSERT_GE(virtualClient, 0);
        ASSERT_GE(application, 0);
        ASSERT_TRUE(run.velloca.waitForLogLine(serverLogLine(QStringLiteral("Connected (1)"), run.port)));
        ASSERT_TRUE(run.velloca.waitForLogLine(serverLogLine(QStringLiteral("Connected (1)"), virtualPort)));

        const QByteArray chunk = allByteValues(8192, 5);
        // The same 8192-byte chunk goes to four writers: both TCP clients, the application on the
        // virtual port, and the pty master standing in for the device.
        const int writers[] = { client, virtualClient, application, run.device.masterFd() };
        auto pump = [&](int ms) {
            QDeadlineTimer deadline(ms);
            while (!deadline.hasExpired() && run.velloca.isRunning()) {
                for (const int fd : writers) {
                    // Short or failed writes are ignored; the aim is to keep data flowing, not to
                    // deliver exact bytes.
                    [[maybe_unused]] const ssize_t n = ::write(fd, chunk.constData(), size_t(chunk.size()));
                    // Reading back what arrived keeps the receive side from filling up, so data
                    // keeps moving both ways.
                    discardInput(fd);
                }
                // Gives the test's Qt event handling up to 5 ms each round while the pump runs.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        };
        // Half a second of load first, so the signal lands in the middle of a transfer.
        pump(500);
        ASSERT_TRUE(run.velloca.isRunning());

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ::kill(pid_t(run.velloca.processId()), signal);
        // The load goes on after the signal and stops as soon as the program is no longer running.
        pump(2000);
        // At most 2000 ms of pumping plus 100 ms of waiting gives the 2100 ms bound checked next.
        ASSERT_TRUE(run.velloca.waitForExit(100)) << "still running " << sinceSignal.elapsed() << " ms after the signal";
        EXPECT_LE(sinceSignal.elapsed(), 2100);
        EXPECT_EQ(run.velloca.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.velloca.exitCode(), 0) << run.velloca.standardError().constData();
        // Session2 was active when the signal came, so its saved AutoActivate stays 1.
        EXPECT_EQ(iniValue(fileText(run.velloca.defaultConfigPath()), "Session2", "AutoActivate"), "1");
        EXPECT_FALSE(isSymbolicLink(link)) << "the virtual port's link outlived the program";
        EXPECT_FALSE(QFileInfo::exists(commandChannelPath(run.velloca))) << "the command channel outlived the program";
        EXPECT_TRUE(run.velloca.processesOfThisRun().isEmpty());
        // Only the test's own descriptors are closed; the pty master belongs to run.
        for (const int fd : { client, virtualClient, application })
            ::close(fd);
    }
}
