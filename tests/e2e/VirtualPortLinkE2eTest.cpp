// Virtual ports of the running program: a link is only ever put where
// nothing but a stale link of its own kind stood.
#include "E2eSupport.h"
#include "PtyServerRun.h"
#include "VellocaProcess.h"

#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace e2e;

namespace {

// Makes a fresh connection attempt. A refusal means nothing listens on the port, so that session
// was not activated.
bool refusesConnections(quint16 port)
{
    return connectedClient(port)->error() == QAbstractSocket::ConnectionRefusedError;
}

} // namespace

TEST(VirtualPortLinkE2e, StaleLinkIsReplacedWhileAFileOrALinkToAnotherFileIsLeftAloneAndItsSessionStaysOff)
{
    VellocaProcess velloca;
    ASSERT_TRUE(velloca.isValid());
    const QString folder = velloca.virtualPortFolder();
    // The folder is made ahead of the program, with the same owner-only mode as the runtime
    // folder, so the decoys are in place before start-up.
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString stale = folder + QStringLiteral("/COM5");
    const QString regular = folder + QStringLiteral("/COM6");
    const QString foreignLink = folder + QStringLiteral("/COM7");
    const QString foreignTarget = velloca.rootPath() + QStringLiteral("/someone else's file");
    const QByteArray precious = "not yours\n";
    // COM5: a link whose target does not exist, which is the stale kind that may be replaced.
    ASSERT_EQ(::symlink(QFile::encodeName(velloca.rootPath() + "/gone").constData(), QFile::encodeName(stale).constData()), 0);
    // COM6: a regular file that must stay untouched.
    ASSERT_TRUE(writeFile(regular, precious));
    ASSERT_TRUE(writeFile(foreignTarget, precious));
    // COM7: a link to an existing file outside the folder, which must also stay.
    ASSERT_EQ(::symlink(QFile::encodeName(foreignTarget).constData(), QFile::encodeName(foreignLink).constData()), 0);
    // The modification time is kept to show the file was not even rewritten with the same bytes.
    const QDateTime regularModified = QFileInfo(regular).lastModified();

    quint16 ports[3];
    QString config = loggingGlobalSection(3);
    for (int i = 0; i < 3; ++i) {
        ports[i] = freeTcpPort();
        ASSERT_NE(ports[i], 0);
        // Session i+1 is given i+5, pairing sessions 1 to 3 with COM5 to COM7 as the log lines
        // below expect.
        config += serverSessionSection(i + 1, i + 5, ports[i], true, true);
    }
    ASSERT_TRUE(velloca.start(config.toUtf8())) << velloca.standardError().constData();
    ASSERT_TRUE(velloca.waitForLogLine(QStringLiteral("Virtual Port COM5 created"))) << qPrintable(velloca.errorLog());
    ASSERT_TRUE(velloca.waitForLogLine(QStringLiteral("Cannot create virtual COM6 ("))) << qPrintable(velloca.errorLog());
    ASSERT_TRUE(velloca.waitForLogLine(QStringLiteral("Cannot create virtual COM7 ("))) << qPrintable(velloca.errorLog());
    // Only session 1 is expected to listen. The other two stay off.
    ASSERT_TRUE(velloca.waitForLogLine(serverLogLine(QStringLiteral("TCP/IP Status: Listening..."), ports[0])));

    EXPECT_TRUE(isSymbolicLink(stale));
    // The replaced link must now point at a pseudo-terminal.
    EXPECT_TRUE(QFileInfo(stale).symLinkTarget().startsWith(QStringLiteral("/dev/pts/")))
        << qPrintable(QFileInfo(stale).symLinkTarget());

    EXPECT_FALSE(isSymbolicLink(regular));
    EXPECT_EQ(fileBytes(regular), precious);
    EXPECT_EQ(QFileInfo(regular).lastModified(), regularModified);
    EXPECT_TRUE(refusesConnections(ports[1])) << "the session on COM6 was activated";

    EXPECT_TRUE(isSymbolicLink(foreignLink));
    EXPECT_EQ(QFileInfo(foreignLink).symLinkTarget(), foreignTarget);
    EXPECT_EQ(fileBytes(foreignTarget), precious);
    EXPECT_TRUE(refusesConnections(ports[2])) << "the session on COM7 was activated";

    ASSERT_TRUE(velloca.terminate(2000));
    EXPECT_EQ(velloca.exitCode(), 0) << velloca.standardError().constData();
    // Both checks are needed because QFileInfo::exists follows a link and is false for a dangling
    // one.
    EXPECT_FALSE(QFileInfo::exists(stale) || isSymbolicLink(stale)) << "its own link outlived the program";
    EXPECT_EQ(fileBytes(regular), precious);
    // The foreign link and the file it points to survive the program's exit as well.
    EXPECT_TRUE(isSymbolicLink(foreignLink));
    EXPECT_EQ(fileBytes(foreignTarget), precious);
}
