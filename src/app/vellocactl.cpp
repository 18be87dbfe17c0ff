// Command-line client of Velloca's command channel: sends one command,
// prints the answer and reports it through the exit status. Blocking waits
// are fine here: this program has no event loop to keep alive.
#include "StatusTable.h"

#include "platform/CommandChannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QStringList>
#include <QTextStream>

#include <optional>
#include <unistd.h>

namespace {

// Exit statuses: 0 accepted, 1 refused, and 2 both for an unreachable channel and for bad
// arguments or an answer that cannot be used.
constexpr int kExitAccepted = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUnreachable = 2;
// One budget covers connecting, sending and waiting for the reply together.
constexpr int kReplyTimeoutMs = 10000;

struct Invocation
{
    QString socketPath;
    QString topic;
    QString command;
    // The short form "status [TOPIC]": the answer as a table for people.
    bool asTable = false;
};

bool exists(const QString &path)
{
    // access with F_OK tests only that the path exists; QFile::encodeName converts it to the local
    // file-name encoding.
    return ::access(QFile::encodeName(path).constData(), F_OK) == 0;
}

// The user's own program's channel; the system service's when the user runs
// none and may open that one.
QString defaultSocketPath()
{
    const QString own = commandChannelPath();
    const QString system = commandChannelPath(QLatin1String(kSystemServiceFolder));
    // The system channel is chosen only when the user's own does not exist and the system one can
    // be both read and written. Otherwise the own path is used even if missing, so the error names
    // it.
    if (!exists(own) && ::access(QFile::encodeName(system).constData(), R_OK | W_OK) == 0)
        return system;
    return own;
}

void printUsage(QTextStream &out)
{
    out << "usage: vellocactl [--socket PATH] TOPIC COMMAND...\n"
           "       vellocactl [--socket PATH] status [TOPIC]\n"
           "  --socket PATH  the command channel to use (default: "
        << defaultSocketPath()
        << ";\n"
           "                 the system service's "
        << commandChannelPath(QLatin1String(kSystemServiceFolder))
        << " when you run none)\n"
           "  TOPIC          System, a connector such as COM3, or Session<n>\n"
           "  COMMAND        [ACTIVATE], [DEACTIVATE], [COMSETTINGS=9600,N,8,1], [STATUS],\n"
           "                 or for System [LIST] and [APPEXIT]; several arguments are\n"
           "                 joined by blanks\n"
           "  status [TOPIC] a table of all sessions ([LIST]) or of one ([STATUS])\n"
           "prints: accepted or refused, or the JSON that [STATUS] and [LIST] answer\n"
           "exit status: 0 accepted, 1 refused, 2 unreachable or no reply\n";
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// Empty with a reason in *problem when the arguments make no request.
std::optional<Invocation> parseArguments(QStringList arguments, QString *problem)
{
    Invocation invocation;
    invocation.socketPath = defaultSocketPath();
    // --socket is recognised only as the very first argument; anywhere else it becomes part of the
    // topic or command.
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--socket")) {
        if (arguments.size() < 2 || arguments.at(1).isEmpty()) {
            *problem = QStringLiteral("--socket needs a path");
            return std::nullopt;
        }
        invocation.socketPath = arguments.at(1);
        arguments.remove(0, 2);
    } else if (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--socket="))) {
        invocation.socketPath = arguments.first().mid(int(qstrlen("--socket=")));
        arguments.removeFirst();
    }
    // A plain "--" is dropped and any other word starting with "--" is refused. A single-dash word
    // such as "-x" is taken as the topic.
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--"))
        arguments.removeFirst();
    else if (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--"))) {
        *problem = QStringLiteral("unknown option %1").arg(arguments.first());
        return std::nullopt;
    }
    // "status" is the short form only with at most one more argument. "status COM3" sends [STATUS]
    // to COM3 and "status" sends [LIST] to System. "status a b" is an ordinary request with topic
    // "status" and command "a b".
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("status") && arguments.size() <= 2) {
        invocation.asTable = true;
        invocation.topic = arguments.value(1, QStringLiteral("System"));
        invocation.command = arguments.size() == 2 ? QStringLiteral("[STATUS]") : QStringLiteral("[LIST]");
    } else if (arguments.size() < 2) {
        *problem = QStringLiteral("a topic and a command are needed");
        return std::nullopt;
    } else {
        invocation.topic = arguments.takeFirst();
        // The remaining arguments are joined with single blanks: "COM3 a b" sends the command "a
        // b" to the topic COM3.
        invocation.command = arguments.join(QLatin1Char(' '));
    }
    // The tab ends the topic and a line break ends the request.
    if (invocation.topic.isEmpty() || invocation.topic.contains(QLatin1Char('\t'))
        || hasLineBreak(invocation.topic)) {
        *problem = QStringLiteral("the topic must be a non-empty name without tabs or line breaks");
        return std::nullopt;
    }
    if (hasLineBreak(invocation.command)) {
        *problem = QStringLiteral("the command must not contain line breaks");
        return std::nullopt;
    }
    return invocation;
}

QString connectFailure(const QLocalSocket &socket)
{
    switch (socket.error()) {
    case QLocalSocket::ServerNotFoundError:
        // For a missing socket, the hint names the system service's folder when that folder
        // exists, since its channel is for root.
        return exists(QLatin1String(kSystemServiceFolder))
            ? QStringLiteral("no such socket (is Velloca running? The system service's channel in %1 "
                             "is for root: use sudo)").arg(QLatin1String(kSystemServiceFolder))
            : QStringLiteral("no such socket (is Velloca running?)");
    case QLocalSocket::ConnectionRefusedError:
        return QStringLiteral("nobody is listening (left over from a program that ended?)");
    case QLocalSocket::SocketAccessError:
        return QStringLiteral("permission denied");
    case QLocalSocket::SocketTimeoutError:
        return QStringLiteral("timed out");
    default:
        return socket.errorString();
    }
}

// The reply line, or nothing (with the reason on err) when none came.
std::optional<QByteArray> request(const Invocation &invocation, QTextStream &err)
{
    const QString &path = invocation.socketPath;
    QLocalSocket socket;
    // The same deadline runs down through connect, write and read, so the whole exchange is
    // bounded by kReplyTimeoutMs.
    const QDeadlineTimer deadline(kReplyTimeoutMs);
    auto failed = [&](const QString &message) {
        err << "vellocactl: " << message << '\n';
        return std::nullopt;
    };
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return failed(QStringLiteral("cannot reach the command channel at %1: %2").arg(path, connectFailure(socket)));

    // The request is one line: topic, a tab, the command and a newline, all in UTF-8.
    const QByteArray line = invocation.topic.toUtf8() + '\t' + invocation.command.toUtf8() + '\n';
    // The +1 is the newline. An overlong line is still sent, and the warning only tells the user
    // to expect a refusal.
    if (line.size() > kCommandLineMaxLength + 1)
        err << "vellocactl: the command is longer than " << kCommandLineMaxLength
            << " bytes; it will be refused\n";
    socket.write(line);
    // Written in a loop because one waitForBytesWritten may leave bytes queued; each wait gets
    // what remains of the deadline.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return failed(QStringLiteral("cannot send to the command channel at %1: %2").arg(path, socket.errorString()));
    }
    // Waits until a whole line is buffered, the deadline passes or the socket leaves the connected
    // state. A line that arrived just before the peer closed is still read below.
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState)
            break;
        socket.waitForReadyRead(int(deadline.remainingTime()));
    }
    if (socket.canReadLine())
        return socket.readLine().trimmed();
    // With no line, an expired deadline is reported as a timeout and anything else as the peer
    // closing.
    if (deadline.hasExpired())
        return failed(QStringLiteral("no reply from the command channel at %1 within %2 s")
                          .arg(path)
                          .arg(kReplyTimeoutMs / 1000));
    return failed(QStringLiteral("the command channel at %1 closed without a reply").arg(path));
}

// Prints the verdict, or the data that came with it, and gives the exit status.
int report(const QByteArray &reply, const Invocation &invocation, QTextStream &out, QTextStream &err)
{
    // The reply is a verdict, optionally followed by a tab and data; without a tab the whole reply
    // is the verdict.
    const qsizetype tab = reply.indexOf('\t');
    const QByteArray verdict = tab < 0 ? reply : reply.left(tab);
    const QByteArray data = tab < 0 ? QByteArray() : reply.mid(tab + 1);
    if (verdict == kCommandRefused) {
        out << kCommandRefused << '\n';
        return kExitRefused;
    }
    if (verdict != kCommandAccepted) {
        // Only the first 80 bytes of a reply that is neither verdict are shown, and it counts as
        // unreachable.
        err << "vellocactl: unexpected reply \"" << QString::fromUtf8(reply.left(80))
            << "\" from the command channel at " << invocation.socketPath << '\n';
        return kExitUnreachable;
    }
    // Data is printed as received unless the short status form asked for a table; an acceptance
    // without data prints the verdict word.
    if (data.isEmpty())
        out << kCommandAccepted << '\n';
    else if (!invocation.asTable)
        out << data << '\n';
    else if (!printStatusTable(data, out)) {
        err << "vellocactl: the answer is no session status: " << QString::fromUtf8(data.left(80)) << '\n';
        return kExitUnreachable;
    }
    return kExitAccepted;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // Help is looked for only before "--". Without "--", indexOf gives -1 and mid(0, -1) takes
    // every argument.
    const QStringList options = arguments.mid(0, arguments.indexOf(QLatin1String("--")));
    if (options.contains(QLatin1String("--help")) || options.contains(QLatin1String("-h"))) {
        printUsage(out);
        return kExitAccepted;
    }
    QString problem;
    const std::optional<Invocation> invocation = parseArguments(arguments, &problem);
    if (!invocation) {
        err << "vellocactl: " << problem << '\n';
        printUsage(err);
        // Bad arguments print the reason and the usage on stderr and exit with 2, like an
        // unreachable channel.
        return kExitUnreachable;
    }
    const std::optional<QByteArray> reply = request(*invocation, err);
    return reply ? report(*reply, *invocation, out, err) : kExitUnreachable;
}
