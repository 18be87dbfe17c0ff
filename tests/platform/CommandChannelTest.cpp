/*
 * Tests CommandChannel, which listens on a local socket, passes each "topic TAB command" line to a
 * handler and answers "accepted" or "refused". Recorder logs every handler call, and a test can
 * swap its decision function to block or to run the event loop inside the handler. Client is a
 * QLocalSocket that collects whole reply lines. The fixture starts a channel in a temporary folder
 * during SetUp. The tests cover how the socket name and permissions are chosen, how lines are
 * parsed, back-pressure while the handler is busy, queuing during nested event loops, and clean-up
 * when clients go away.
 */
#include "platform/CommandChannel.h"
#include "platform/CommandConnection.h"
#include "support/FdIo.h"
#include "support/Files.h"
#include "support/UnixSocket.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
using Call = std::pair<QString, QString>; // topic, command

// Records every call; accepts commands that start with "[ok".
struct Recorder
{
    QList<Call> calls;
    // With this default, "[ok1]" is accepted and "[no]" refused. Tests replace decide when they
    // need the handler to block or to send more data from inside the call.
    std::function<bool(const QString &, const QString &)> decide = [](const QString &, const QString &command) {
        return command.startsWith(QLatin1String("[ok"));
    };
    CommandChannel::Handler handler()
    {
        // The lambda captures this, so the Recorder must outlive every channel built from this
        // handler. In the fixture, recorder is declared before channel, so it is constructed first
        // and destroyed last.
        return [this](const QString &topic, const QString &command) {
            calls.append({ topic, command });
            return decide(topic, command);
        };
    }
};

class Client
{
public:
    explicit Client(const QString &path)
    {
        QObject::connect(&socket, &QLocalSocket::readyRead, &socket, [this] {
            // Only complete lines are taken; a partial line stays in the socket until a later
            // readyRead. chopped(1) drops the newline, so replies hold "accepted", not
            // "accepted\n".
            while (socket.canReadLine())
                replies.append(socket.readLine().chopped(1));
        });
        // Connecting is asynchronous; connected() and waitReplies() wait for it through waitUntil.
        socket.connectToServer(path);
    }
    bool connected()
    {
        return waitUntil([this] { return socket.state() == QLocalSocket::ConnectedState; });
    }
    void send(const QByteArray &bytes) { socket.write(bytes); }
    bool waitReplies(qsizetype count)
    {
        // Compares the total number of replies received so far, not the new ones, so callers pass
        // the cumulative count they expect.
        return waitUntil([this, count] { return replies.size() >= count; });
    }

    QLocalSocket socket;
    QList<QByteArray> replies;
};

mode_t modeOf(const QString &path)
{
    struct stat info {};
    // lstat is used, not stat, so a symlink at the path is reported as a link and not followed. A
    // failed call returns 0, which fails both S_ISSOCK and the permission comparisons.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode;
}

int openSockets(const CommandChannel &channel)
{
    // Counts the CommandConnection objects still parented to the channel. Tests check this
    // alongside connectionCount() to see that the connection objects themselves are deleted.
    return int(channel.findChildren<CommandConnection *>().size());
}

// A channel listening in a temporary folder, its calls recorded.
class CommandChannelTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(channel.listen(temporary.path())); }
    QTemporaryDir temporary;
    Recorder recorder;
    // Declared after recorder, so the this pointer captured by the handler refers to a Recorder
    // that is already constructed.
    CommandChannel channel { recorder.handler() };
};

} // namespace

TEST(CommandChannelSocket, ListensPrivatelySharesTheFolderReplacesOnlyLeftoverSocketsAndRefusesFoldersOthersCouldTamperWith)
{
    QTemporaryDir temporary;
    const QString folder = temporary.path() + QStringLiteral("/velloca");
    const QString path = folder + QStringLiteral("/control");
    // When the plain name is taken, the second channel on the same folder is expected to use a
    // name suffixed with this process's pid.
    const QString pidPath = folder + QStringLiteral("/control.%1").arg(::getpid());
    Recorder first, second;
    {
        CommandChannel firstChannel(first.handler());
        QString error;
        ASSERT_TRUE(firstChannel.listen(folder, &error)) << error.toStdString();
        EXPECT_EQ(firstChannel.socketPath(), path);
        EXPECT_TRUE(S_ISSOCK(modeOf(path)));
        // With the socket at 0600 and the folder at 0700, only the owner can connect to the socket
        // or reach it.
        EXPECT_EQ(modeOf(path) & 0777, 0600u);
        EXPECT_EQ(modeOf(folder) & 0777, 0700u);
        // A second listen() on a channel that is already listening fails, and its error names the
        // socket path.
        EXPECT_FALSE(firstChannel.listen(folder, &error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();

        // A live channel keeps its name; the second one takes control.<pid>.
        CommandChannel secondChannel(second.handler());
        ASSERT_TRUE(secondChannel.listen(folder));
        EXPECT_EQ(secondChannel.socketPath(), pidPath);
        Client toFirst(path), toSecond(pidPath);
        toFirst.send("System\t[ok1]\n");
        toSecond.send("System\t[ok2]\n");
        // Each client gets its own reply, and each handler logs only its own line, so the two
        // sockets reach separate channels.
        ASSERT_TRUE(toFirst.waitReplies(1) && toSecond.waitReplies(1));
        EXPECT_EQ(first.calls, QList<Call>({ { "System", "[ok1]" } }));
        EXPECT_EQ(second.calls, QList<Call>({ { "System", "[ok2]" } }));
    }
    // Destroying both channels at the end of the block must remove both socket files.
    EXPECT_FALSE(QFileInfo::exists(path) || QFileInfo::exists(pidPath));

    // A socket left by a program that ended is taken over.
    const int stale = unixSocket(path, SOCK_STREAM); // bound, never listened on, closed
    // The socket file is bound but nobody listens on it, so connecting to it fails. The new
    // channel is expected to take over the plain name instead of falling back to the pid name.
    ASSERT_GE(stale, 0);
    ::close(stale);
    {
        CommandChannel afterCrash(first.handler());
        ASSERT_TRUE(afterCrash.listen(folder));
        EXPECT_EQ(afterCrash.socketPath(), path);
        Client toRestarted(path);
        toRestarted.send("System\t[ok3]\n");
        ASSERT_TRUE(toRestarted.waitReplies(1));
        // "accepted" is the reply for a line whose handler returned true.
        EXPECT_EQ(toRestarted.replies.first(), "accepted");
    }

    // Something that is no socket is never removed.
    ASSERT_TRUE(writeFile(path, "keep me"));
    CommandChannel besideFile(first.handler());
    ASSERT_TRUE(besideFile.listen(folder));
    // A regular file at the plain name makes the channel fall back to the pid name and leave the
    // file's contents alone.
    EXPECT_EQ(besideFile.socketPath(), pidPath);
    EXPECT_EQ(fileBytes(path), "keep me");

    // Folders others could tamper with are refused.
    const QString shared = temporary.filePath(QStringLiteral("shared"));
    // After the chmod to 0755, others can read and enter the folder; the error is expected to
    // quote that mode as "755".
    ASSERT_TRUE(QDir().mkdir(shared));
    ::chmod(QFile::encodeName(shared).constData(), 0755);
    const QString plainFile = temporary.filePath(QStringLiteral("file"));
    ASSERT_TRUE(writeFile(plainFile, {}));
    // Each row gives a path that listen() must refuse, plus text the error must also contain. The
    // last row is a 120-character folder name, which alone exceeds the 108 bytes that sun_path
    // holds on Linux.
    const std::pair<QString, QString> rows[] = {
        { shared, QStringLiteral("755") }, { plainFile, QString() },
        { temporary.filePath(QString(120, QLatin1Char('d'))), QString() }, // too long for a socket
    };
    for (const auto &[refused, cause] : rows) {
        CommandChannel channel(first.handler());
        QString error;
        EXPECT_FALSE(channel.listen(refused, &error));
        EXPECT_TRUE(error.contains(refused) && error.contains(cause)) << error.toStdString();
        // A refused listen() leaves socketPath() empty.
        EXPECT_TRUE(channel.socketPath().isEmpty());
    }
}

TEST_F(CommandChannelTest, RefusesMalformedLinesWithoutCallingTheHandlerAndAnswersAClientThatShutsDownItsSendingSide)
{
    Client client(channel.socketPath());
    // Of these seven lines, the first six must be refused: a line with no tab, an empty line, a
    // bare carriage return, a command with an embedded NUL, a command with bytes that are not
    // valid UTF-8, and a topic that is a lone UTF-8 lead byte. Only the last line reaches the
    // handler.
    static const char lines[] = "no tab here\n"
                                "\n"
                                "\r\n"
                                "COM1\t[ok\0]\n"
                                "COM1\t[ok \xff\xfe]\n"
                                "\xc3\t[ok]\n"
                                "COM1\t[ok]\n";
    // sizeof lines - 1 drops the terminating NUL but keeps the embedded one, which a C-string
    // QByteArray constructor would cut at.
    client.send(QByteArray(lines, sizeof lines - 1));
    ASSERT_TRUE(client.waitReplies(7));
    EXPECT_EQ(client.replies,
              QList<QByteArray>({ "refused", "refused", "refused", "refused", "refused", "refused", "accepted" }));
    EXPECT_EQ(recorder.calls, QList<Call>({ { "COM1", "[ok]" } }));
    client.socket.abort();
    recorder.calls.clear();

    // As `printf 'T\t[ok1]\n' | socat - UNIX-CONNECT:…` does: send, shut down the
    // sending side, read the replies.
    const int raw = unixSocket(channel.socketPath(), SOCK_STREAM, true);
    ASSERT_GE(raw, 0);
    // The data holds two complete lines and a final fragment with no newline; the fragment must
    // never reach the handler.
    const QByteArray requests = "T\t[ok1]\nT\t[no]\nT\t[ok cut";
    ASSERT_EQ(::write(raw, requests.constData(), size_t(requests.size())), requests.size());
    // This is a half-close: the server sees the end of input but can still write its replies back.
    ASSERT_EQ(::shutdown(raw, SHUT_WR), 0);
    ::fcntl(raw, F_SETFL, O_NONBLOCK);
    // 17 bytes is exactly "accepted\n" (9) plus "refused\n" (8), so no reply may come for the
    // fragment.
    EXPECT_EQ(readFromFd(raw, 17), "accepted\nrefused\n");
    char byte = 0;
    // The descriptor was made non-blocking above, so read() returns at once. It returns 0 only
    // once the server has closed its side after replying.
    EXPECT_TRUE(waitUntil([&] { return ::read(raw, &byte, 1) == 0; })) << "not closed after the replies";
    ::close(raw);
    EXPECT_EQ(recorder.calls, QList<Call>({ { "T", "[ok1]" }, { "T", "[no]" } }));
    // connectionCount() reaches 0 only after the server drops the half-closed connection.
    EXPECT_TRUE(waitUntil([&] { return channel.connectionCount() == 0; }));
}

// While a request waits for the handler, its connection is read no further:
// what the client pipelines stays with the kernel and the client.
TEST_F(CommandChannelTest, KeepsMemoryBoundedWhileTheHandlerIsBusy)
{
    Client client(channel.socketPath());
    ASSERT_TRUE(client.connected());
    // The test waits until the server side exists, so that first() below picks the only
    // connection.
    ASSERT_TRUE(waitUntil([&] { return openSockets(channel) == 1; }));
    CommandConnection *serverSide = channel.findChildren<CommandConnection *>().first();
    qint64 handedToKernel = 0;
    // Summing bytesWritten tracks what QLocalSocket has handed to the kernel, which separates data
    // in transit from data still buffered in the client.
    QObject::connect(&client.socket, &QLocalSocket::bytesWritten, [&](qint64 bytes) { handedToKernel += bytes; });

    // Each line is 1001 bytes with its newline. A thousand of them, about 1 MB, is far more than
    // the socket buffers can absorb.
    const QByteArray line = "T\t[ok" + QByteArray(994, 'x') + "]\n";
    const int lines = 1000;
    qint64 mostBuffered = 0;
    qint64 heldByClient = -1;
    // On "[block]" the handler sends the whole load and waits inside itself, so more input keeps
    // arriving while the handler has not yet returned.
    recorder.decide = [&](const QString &, const QString &command) {
        if (command == QLatin1String("[block]")) {
            client.send(line.repeated(lines));
            EXPECT_TRUE(waitUntil([&] {
                mostBuffered = std::max(mostBuffered, serverSide->bytesAvailable());
                // The wait ends once at least 64 KiB has left the client and the server side has a
                // full maximum line available. mostBuffered keeps the peak seen while waiting.
                return handedToKernel >= 64 * 1024 && serverSide->bytesAvailable() >= kCommandLineMaxLength;
            }));
            // A non-zero backlog in the client shows the server stopped reading, so the excess
            // stays with the client.
            heldByClient = client.socket.bytesToWrite();
            return true;
        }
        return command.startsWith(QLatin1String("[ok"));
    };
    client.send("T\t[block]\n");
    ASSERT_TRUE(client.waitReplies(1 + lines));
    EXPECT_GT(heldByClient, 0);
    // The server never buffered more than one maximum line plus two bytes, however much the client
    // sent.
    EXPECT_LE(mostBuffered, kCommandLineMaxLength + 2);
    // After the handler returns, every line is still handled: the block line plus the 1000
    // pipelined ones.
    EXPECT_EQ(recorder.calls.size(), 1 + lines);
    EXPECT_EQ(client.replies.count("accepted"), 1 + lines);
}

TEST_F(CommandChannelTest, QueuesRequestsWhileTheHandlerRunsANestedEventLoop)
{
    Client first(channel.socketPath()), second(channel.socketPath());
    int depth = 0, deepest = 0;
    // depth counts the handler calls currently on the stack, and deepest records the largest value
    // it reached.
    recorder.decide = [&](const QString &, const QString &command) {
        deepest = std::max(deepest, ++depth);
        if (command == QLatin1String("[modal]")) {
            // Stands in for a modal dialog: the event loop runs meanwhile.
            second.send("S\t[ok]\n");
            first.send("F\t[ok]\n");
            // The busy connection is read no further, so only the second client's line ends up
            // queued.
            EXPECT_TRUE(waitUntil([&] { return channel.queuedRequestCount() == 1; }));
            // No reply goes out to other clients while the handler is still running.
            EXPECT_TRUE(second.replies.isEmpty());
        }
        --depth;
        return true;
    };
    first.send("F\t[modal]\n");
    ASSERT_TRUE(first.waitReplies(2));
    ASSERT_TRUE(second.waitReplies(1));
    // A depth of 1 shows that queued requests were not run re-entrantly from inside the nested
    // loop.
    EXPECT_EQ(deepest, 1);
    // The queued line from the second client runs before the first client's next line.
    EXPECT_EQ(recorder.calls, QList<Call>({ { "F", "[modal]" }, { "S", "[ok]" }, { "F", "[ok]" } }));
}

TEST_F(CommandChannelTest, ReleasesConnectionsThatGoAway)
{
    // This baseline count of connection objects must be reached again after the clients leave.
    const int before = openSockets(channel);
    // Sent and gone without waiting for the reply: the complete lines count,
    // the unfinished last one is not carried out.
    for (int i = 0; i < 10; ++i) {
        Client client(channel.socketPath());
        // Each client sends two complete lines and a fragment, so ten clients yield 20 handler
        // calls. The Client is destroyed at the end of each iteration.
        client.send("Q" + QByteArray::number(i) + "\t[ok]\nQ\t[ok second]\nQ\t[ok cut");
        ASSERT_TRUE(client.connected());
        // Waiting until nothing is left to write ensures the bytes have reached the kernel before
        // the client is destroyed.
        ASSERT_TRUE(waitUntil([&] { return client.socket.bytesToWrite() == 0; }));
    }
    EXPECT_TRUE(waitUntil([&] { return recorder.calls.size() == 20; }));
    EXPECT_TRUE(waitUntil([&] { return openSockets(channel) == before && channel.connectionCount() == 0; }));
    EXPECT_EQ(recorder.calls.size(), 20);

    // Gone while its request is in the handler.
    auto leaving = std::make_unique<Client>(channel.socketPath());
    recorder.decide = [&](const QString &, const QString &command) {
        if (command == QLatin1String("[leave]")) {
            // The QPointer becomes null if the channel deletes the connection while the handler is
            // still running.
            const QPointer<CommandConnection> serverSide = channel.findChildren<CommandConnection *>().first();
            // Destroying the client closes its end while its request is still in the handler.
            leaving.reset();
            EXPECT_TRUE(waitUntil([&] { return !serverSide || serverSide->inputEnded(); }));
        }
        return true;
    };
    leaving->send("T\t[leave]\nT\t[after]\n");
    // 22 is the earlier 20 plus "[leave]" and "[after]". A line already received is still carried
    // out after its client has left.
    EXPECT_TRUE(waitUntil([&] { return recorder.calls.size() == 22; }));
    EXPECT_TRUE(waitUntil([&] { return openSockets(channel) == before && channel.connectionCount() == 0; }));
}
