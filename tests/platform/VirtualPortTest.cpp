#include "platform/PtyVirtualPort.h"
#include "platform/VirtualPortFolder.h"
#include "support/Bytes.h"
#include "support/EnvironmentScope.h"
#include "support/FdIo.h"
#include "support/Files.h"
#include "support/Wait.h"

#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// A local application holding the port open through its link.
struct Application
{
    explicit Application(const QString &linkPath)
        : fd(::open(QFile::encodeName(linkPath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
    }
    ~Application() { close(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fd;
};

QString linkTargetOf(const QString &path)
{
    return QFileInfo(path).symLinkTarget();
}

double cpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for the interval; returns the share of it this
// process spent on the CPU. A busy loop shows as a large share even on a
// loaded machine; an idle wait as almost none. A plain QEventLoop, because
// waitUntil() naps between passes and would hide a spinning notifier.
double cpuShareWhileWaiting(int intervalMs)
{
    const double before = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(intervalMs, &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuSeconds() - before) / (intervalMs / 1000.0);
}

// A port in a temporary folder, created under the given name.
class VirtualPortTest : public ::testing::Test
{
protected:
    void create(const char *name) { ASSERT_TRUE(port.createPort(QString::fromLatin1(name))) << port.errorString().toStdString(); }
    QTemporaryDir dir;
    PtyVirtualPort port { dir.path() };
};

} // namespace

TEST(VirtualPort, CreateLinksSlaveInAPrivateFolderRemoveTakesLinkAwayAndUnusableOrDefaultFoldersAreNamed)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/ports";
    QString link;
    {
        PtyVirtualPort port(folder);
        ASSERT_TRUE(port.createPort("COM5")) << port.errorString().toStdString();
        link = folder + "/COM5";
        EXPECT_EQ(port.linkPath(), link);
        EXPECT_TRUE(isSymbolicLink(link));
        EXPECT_TRUE(linkTargetOf(link).startsWith("/dev/pts/")) << linkTargetOf(link).toStdString();
        EXPECT_EQ(linkTargetOf(link), port.slavePath());
        struct stat folderInfo {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &folderInfo), 0);
        EXPECT_EQ(folderInfo.st_mode & 07777, 0700u);
        EXPECT_FALSE(port.isOpenedByApplication());

        EXPECT_TRUE(port.removePort());
        EXPECT_FALSE(QFileInfo::exists(link) || isSymbolicLink(link));
        EXPECT_TRUE(port.removePort()); // nothing left to remove is success

        ASSERT_TRUE(port.createPort("COM5")) << port.errorString().toStdString();
        ASSERT_TRUE(port.createPort("COM5")) << "re-creating replaces our own port";
        EXPECT_TRUE(isSymbolicLink(link));
    }
    EXPECT_FALSE(isSymbolicLink(link)) << "the destructor removes the port";

    // Unusable folders fail with the reason.
    const QString blocker = dir.path() + "/file";
    ASSERT_TRUE(writeFile(blocker, {}));
    const QString underFolder = blocker + "/ports";
    PtyVirtualPort underFile(underFolder);
    EXPECT_FALSE(underFile.createPort("COM5"));
    EXPECT_TRUE(underFile.errorString().contains(underFolder)) << underFile.errorString().toStdString();
    EXPECT_TRUE(underFile.errorString().contains(QString::fromLocal8Bit(strerror(ENOTDIR))))
        << underFile.errorString().toStdString();

    PtyVirtualPort onFile(blocker);
    EXPECT_FALSE(onFile.createPort("COM5"));
    EXPECT_TRUE(onFile.errorString().contains(blocker)) << onFile.errorString().toStdString();

    if (::geteuid() == 0) {
        const QString foreign = dir.path() + "/foreign";
        ASSERT_TRUE(QDir(dir.path()).mkdir("foreign"));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 4242, 4242), 0);
        PtyVirtualPort planted(foreign);
        EXPECT_FALSE(planted.createPort("COM5"));
        EXPECT_TRUE(planted.errorString().contains("another user")) << planted.errorString().toStdString();
    }

    // The default folder follows the runtime directory.
    EnvironmentScope environment;
    environment.set("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(defaultVirtualPortFolder(), "/run/user/4242/velloca");
    environment.unset("XDG_RUNTIME_DIR");
    EXPECT_EQ(defaultVirtualPortFolder(), QString("/tmp/velloca-%1").arg(::getuid()));
}

// The kernel grants 128 inotify instances per user by default; a program
// with more virtual ports than that must still see every application that
// opens one, without falling back to polling.
TEST(ManyVirtualPorts, OpensAreSeenBeyondTheInotifyInstanceLimit)
{
    QTemporaryDir folder;
    constexpr int kPorts = 160;
    std::vector<std::unique_ptr<PtyVirtualPort>> ports;
    for (int n = 1; n <= kPorts; ++n) {
        ports.push_back(std::make_unique<PtyVirtualPort>(folder.path()));
        ASSERT_TRUE(ports.back()->createPort(QStringLiteral("COM%1").arg(n))) << ports.back()->errorString().toStdString();
    }
    std::vector<bool> events;
    QObject::connect(ports.back().get(), &VirtualPortControl::openedOrClosed, [&](bool opened) { events.push_back(opened); });
    Application application(folder.filePath(QStringLiteral("COM%1").arg(kPorts)));
    ASSERT_GE(application.fd, 0);
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
    application.close();
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<bool> { true, false }));
}

TEST_F(VirtualPortTest, ApplicationOpenAndCloseRaiseEventsInOrderAndBytesPassBothWaysUntranslated)
{
    create("COM3");
    std::vector<bool> events;
    QObject::connect(&port, &VirtualPortControl::openedOrClosed, [&](bool opened) { events.push_back(opened); });

    // Opened and closed before the event loop had a look: both are reported.
    // Each open and close in turn: ManyVirtualPorts, and BridgeTest's session
    // on a virtual port, which opens it twice.
    Application(port.linkPath()).close();
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<bool> { true, false }));
    EXPECT_FALSE(port.isOpenedByApplication());
    EXPECT_FALSE(waitUntil([&] { return events.size() > 2; }, 300)) << "no spurious events";

    // Bytes pass both ways untranslated, and in order with the events.
    QStringList log;
    QByteArray received;
    QObject::connect(&port, &VirtualPortControl::dataReceived, [&] {
        log << "data";
        received += port.read(port.available());
    });
    QObject::connect(&port, &VirtualPortControl::openedOrClosed, [&](bool opened) {
        log << (opened ? "opened" : "closed");
    });

    const QByteArray pattern = everyByteValue() + "\r\n\n\r";
    Application app(port.linkPath());
    ASSERT_TRUE(waitUntil([&] { return port.isOpenedByApplication(); }));
    ASSERT_EQ(::write(app.fd, pattern.constData(), size_t(pattern.size())), pattern.size());
    ASSERT_TRUE(waitUntil([&] { return received.size() >= pattern.size(); }));
    EXPECT_EQ(received, pattern);

    EXPECT_EQ(port.write(pattern), pattern.size());
    EXPECT_EQ(readFromFd(app.fd, int(pattern.size())), pattern) << "no echo, no CR/LF translation";

    // The application's last words before closing are not lost.
    received.clear();
    log.clear();
    ASSERT_EQ(::write(app.fd, "bye", 3), 3);
    app.close();
    ASSERT_TRUE(waitUntil([&] { return log.contains("closed"); }));
    EXPECT_EQ(received, "bye");
    EXPECT_EQ(log.indexOf("data"), 0) << log.join(' ').toStdString();
    EXPECT_EQ(log.last(), "closed");

    // Written while nobody listens: dropped, the next application starts clean.
    EXPECT_EQ(port.write("stale"), 5);
    Application next(port.linkPath());
    ASSERT_TRUE(waitUntil([&] { return port.isOpenedByApplication(); }));
    char byte;
    const ssize_t got = ::read(next.fd, &byte, 1);
    const int readError = errno;
    EXPECT_EQ(got, -1);
    EXPECT_EQ(readError, EAGAIN) << "nothing waits for the new application";
}

TEST_F(VirtualPortTest, NoBusyLoopWhileNobodyIsAttachedOrUnreadInputIsHeld)
{
    create("COM6");
    EXPECT_LT(cpuShareWhileWaiting(800), 0.1) << "port created, never opened";
    {
        Application app(port.linkPath());
        ASSERT_TRUE(waitUntil([&] { return port.isOpenedByApplication(); }));
    }
    ASSERT_TRUE(waitUntil([&] { return !port.isOpenedByApplication(); }));
    EXPECT_LT(cpuShareWhileWaiting(800), 0.1) << "after an application has closed (master hung up)";

    int notices = 0;
    QObject::connect(&port, &VirtualPortControl::dataReceived, [&] { ++notices; });
    Application app(port.linkPath());
    ASSERT_TRUE(waitUntil([&] { return port.isOpenedByApplication(); }));
    ASSERT_EQ(::write(app.fd, "abcdef", 6), 6);
    // The receiver does not read: the notice comes again, at a calm pace.
    ASSERT_TRUE(waitUntil([&] { return notices >= 2; }));
    EXPECT_LT(cpuShareWhileWaiting(800), 0.1) << "input waiting unread";
    EXPECT_EQ(port.available(), 6);
    EXPECT_EQ(port.read(4), "abcd");
    EXPECT_EQ(port.available(), 2);
    port.discardInput();
    EXPECT_EQ(port.available(), 0);
    EXPECT_EQ(port.read(10), QByteArray());
}

TEST_F(VirtualPortTest, ExistingEntriesAreReplacedAndResetBusRemovesLinksOnlyWhenStaleAndOurs)
{
    const QString folder = dir.path();

    ASSERT_EQ(::symlink("/dev/pts/999999", QFile::encodeName(folder + "/COM7").constData()), 0);
    ASSERT_TRUE(port.createPort("COM7")) << port.errorString().toStdString();
    EXPECT_EQ(linkTargetOf(folder + "/COM7"), port.slavePath());

    // A file, or a link to one, is left alone as VirtualPortLinkE2e shows;
    // so are a folder and another port's live link.
    ASSERT_TRUE(QDir(folder).mkdir("COM10"));
    PtyVirtualPort neighbour(folder);
    ASSERT_TRUE(neighbour.createPort("COM11"));

    for (const QString name : { "COM10", "COM11" }) {
        EXPECT_FALSE(port.createPort(name)) << name.toStdString();
        const QString message = port.errorString();
        EXPECT_TRUE(message.contains(folder + "/" + name) && message.contains("already exists"))
            << message.toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder + "/COM10").isDir());
    EXPECT_EQ(linkTargetOf(folder + "/COM11"), neighbour.slavePath());

    EXPECT_FALSE(port.createPort("a/b"));
    EXPECT_TRUE(port.errorString().contains("a/b")) << port.errorString().toStdString();

    // Resetting the bus removes only our stale links.
    create("COM1");
    auto link = [&](const char *target, const QString &name) {
        return ::symlink(target, QFile::encodeName(folder + name).constData());
    };
    ASSERT_EQ(link("/dev/pts/999999", "/COM2"), 0);
    ASSERT_EQ(link("/dev/null", "/COM3"), 0);
    // Dangling too, but not ours: another name, or a target that is no pty.
    ASSERT_EQ(link("/dev/pts/999998", "/backup"), 0);
    ASSERT_EQ(link("/srv/gone/file", "/COM4"), 0);
    // In a folder that is not private, not even a link of ours is touched.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(ResetBus(folder), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    ASSERT_TRUE(writeFile(folder + "/notes", {}));
    ASSERT_TRUE(QDir(folder).mkdir("sub"));

    EXPECT_EQ(ResetBus(folder), 1);
    EXPECT_FALSE(isSymbolicLink(folder + "/COM2"));
    EXPECT_TRUE(isSymbolicLink(folder + "/COM1"));
    EXPECT_TRUE(isSymbolicLink(folder + "/COM3"));
    EXPECT_TRUE(isSymbolicLink(folder + "/COM4"));
    EXPECT_TRUE(isSymbolicLink(folder + "/backup"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/notes"));
    EXPECT_TRUE(QFileInfo(folder + "/sub").isDir());
    EXPECT_EQ(ResetBus(folder), 0);
    EXPECT_EQ(ResetBus(folder + "/missing"), 0);
}
