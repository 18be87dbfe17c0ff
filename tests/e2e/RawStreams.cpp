/*
 * Gives the load and fault tests raw, non-blocking loopback TCP descriptors and one polling loop
 * that writes both directions of a two-way transfer and drains what comes back. connectTcp opens a
 * descriptor. exchange calls writeSome and readSome on two descriptors until the expected byte
 * counts arrive or the deadline passes. resetConnection ends a descriptor and discardInput flushes
 * one. Descriptors given to exchange or discardInput must be non-blocking: readSome keeps reading
 * until read() returns zero or less, and on a blocking descriptor that would wait forever.
 */
#include "RawStreams.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {

int connectTcp(quint16 port, int receiveBufferSize)
{
    // Writing on after the program closed its end must fail, not kill the test.
    ::signal(SIGPIPE, SIG_IGN);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A failed socket() and a refused connect both come back as -1.
    if (fd < 0)
        return -1;
    // Zero or a negative size keeps the kernel's default buffer; the option is set before
    // connect(), while the connection is still being set up.
    if (receiveBufferSize > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferSize, sizeof receiveBufferSize);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A loopback connect completes or is refused at once.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

void resetConnection(int fd)
{
    // l_onoff 1 with l_linger 0 makes close() drop unsent data and send a reset.
    const linger abortive { 1, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(fd);
}

namespace {

// One step of writing: true unless the descriptor failed for good.
bool writeSome(int fd, const QByteArray &bytes, qsizetype &done)
{
    // Nothing left to send counts as success, so exchange() keeps reading the other direction.
    if (done >= bytes.size())
        return true;
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n > 0)
        done += n;
    // A full buffer (EAGAIN) or an interrupted call (EINTR) is retried on the next round; any
    // other error ends the exchange.
    return n >= 0 || errno == EAGAIN || errno == EINTR;
}

void readSome(int fd, QByteArray &into)
{
    // Reads 64 KiB at a time until read() gives 0 (peer closed) or -1 (nothing waiting, or an
    // error).
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return;
        into.append(chunk, n);
    }
}

} // namespace

Exchange exchange(int first, const QByteArray &toFirst, qsizetype expectAtFirst,
                  int second, const QByteArray &toSecond, qsizetype expectAtSecond, int timeoutMs)
{
    Exchange result;
    qsizetype firstDone = 0;
    qsizetype secondDone = 0;
    QDeadlineTimer deadline(timeoutMs);
    // The loop runs while either side still has bytes to send or expects more. For example, with
    // toFirst 10 bytes and expectAtSecond 10, it ends once firstDone reaches 10 and atSecond holds
    // 10 bytes, or when the deadline passes.
    while (!deadline.hasExpired()
           && (result.atFirst.size() < expectAtFirst || result.atSecond.size() < expectAtSecond
               || firstDone < toFirst.size() || secondDone < toSecond.size())) {
        // A hard write failure on either side returns whatever was read so far.
        if (!writeSome(first, toFirst, firstDone) || !writeSome(second, toSecond, secondDone))
            break;
        readSome(first, result.atFirst);
        readSome(second, result.atSecond);
        // POLLOUT is asked for only while bytes remain, so an always-writable socket does not wake
        // poll() at once; the 10 ms cap brings the deadline check round again.
        pollfd waits[2] = { { first, POLLIN, 0 }, { second, POLLIN, 0 } };
        if (firstDone < toFirst.size())
            waits[0].events |= POLLOUT;
        if (secondDone < toSecond.size())
            waits[1].events |= POLLOUT;
        ::poll(waits, 2, 10);
    }
    // The result can be short when the time ran out, so callers compare its sizes.
    return result;
}

void discardInput(int fd)
{
    QByteArray ignored;
    readSome(fd, ignored);
}

} // namespace e2e
