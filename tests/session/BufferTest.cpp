/*
 * Tests a byte ring buffer. It holds nothing until resize gives it a capacity. add takes only what
 * fits. read removes bytes and reports the count through its argument. peek copies without
 * removing. frontSpan exposes the contiguous run at the head, and drop discards from the head. A
 * random run checks the buffer against a std::deque model, and a forked child checks that a
 * refused 64 MiB allocation leaves the buffer unsized rather than ending the process.
 */
#include "session/SessionBuffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <random>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Byte i is (first + i) % 251, so passing the count already added as first continues one running
// sequence; numbered(3, 250) gives 250, 0, 1.
QByteArray numbered(int n, int first = 0)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        bytes[i] = char((first + i) % 251);
    return bytes;
}

// Copies the first n bytes of the model; n must not exceed the queue's size.
QByteArray front(const std::deque<char> &queue, qsizetype n)
{
    QByteArray bytes;
    bytes.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        bytes.append(queue[size_t(i)]);
    return bytes;
}

} // namespace

TEST(SessionBuffer, UnsizedHoldsNothingAndResizeEmpties)
{
    SessionBuffer buffer;
    EXPECT_EQ(buffer.capacity(), 0);
    EXPECT_EQ(buffer.add(numbered(10)), 0);
    // Preset to -1 so that reading back 0 proves read wrote the count.
    qint32 numBytes = -1;
    EXPECT_TRUE(buffer.read(numBytes).isEmpty());
    EXPECT_EQ(numBytes, 0);
    char byte = 0;
    EXPECT_EQ(buffer.peek(&byte, 1), 0);
    EXPECT_TRUE(buffer.frontSpan().isEmpty());

    ASSERT_TRUE(buffer.resize(8192));
    buffer.add(numbered(100));
    buffer.clear();
    EXPECT_EQ(buffer.count(), 0);
    buffer.add(numbered(100));
    ASSERT_TRUE(buffer.resize(8192));
    EXPECT_EQ(buffer.count(), 0);
    EXPECT_EQ(buffer.freeSpace(), 8192);
    // Nothing offered, nothing taken.
    EXPECT_EQ(buffer.add(nullptr, 10), 0);
    EXPECT_EQ(buffer.add("x", -3), 0);

    // A failed resize also leaves capacity zero, even after an earlier resize succeeded.
    EXPECT_FALSE(buffer.resize(-1));
    EXPECT_EQ(buffer.capacity(), 0);
    EXPECT_EQ(buffer.add(numbered(10)), 0);
}

// Random adds, reads (all, some, more than there is, none, a nonsense
// count), peeks and drops on a small ring wrap many times; the bytes must
// come out as a plain queue would give them.
TEST(SessionBuffer, WrapAroundKeepsOrder)
{
    constexpr qint32 kCapacity = 37;
    SessionBuffer buffer;
    ASSERT_TRUE(buffer.resize(kCapacity));
    std::deque<char> model;
    std::mt19937 random(20240611);
    int next = 0;

    for (int step = 0; step < 20000; ++step) {
        const int action = int(random() % 4);
        // Sizes run from 0 to 41, past the capacity of 37, so requests larger than what fits or
        // what is held are covered.
        const qint32 size = qint32(random() % (kCapacity + 5));
        if (action == 0) {
            const QByteArray data = numbered(size, next);
            const qint32 taken = buffer.add(data);
            // add takes only the free space: with 30 bytes held, an add of 10 takes 7.
            ASSERT_EQ(taken, std::min<qint32>(size, kCapacity - qint32(model.size())));
            model.insert(model.end(), data.begin(), data.begin() + taken);
            next += taken;
        } else if (action == 1) {
            const int kind = int(random() % 6);
            // Kind 0 asks for -1, meaning everything held; kind 1 asks for -7 and must get
            // nothing; other kinds ask for size.
            qint32 numBytes = kind == 0 ? -1 : kind == 1 ? -7 : size;
            const QByteArray got = buffer.read(numBytes);
            const qint32 expected = kind == 0 ? qint32(model.size())
                                  : kind == 1 ? 0
                                              : std::min<qint32>(size, qint32(model.size()));
            ASSERT_EQ(numBytes, expected);
            ASSERT_EQ(got, front(model, expected));
            model.erase(model.begin(), model.begin() + expected);
        } else if (action == 2) {
            QByteArray copy(size, Qt::Uninitialized);
            const qint32 copied = buffer.peek(copy.data(), size);
            ASSERT_EQ(copied, std::min<qint32>(size, qint32(model.size())));
            ASSERT_EQ(copy.left(copied), front(model, copied));
        } else {
            // A sender writes what lies in one piece, then drops it.
            const QByteArrayView span = buffer.frontSpan();
            ASSERT_EQ(span.isEmpty(), model.empty());
            ASSERT_EQ(span.toByteArray(), front(model, span.size()));
            // drop returns how many bytes it removed, here the whole span.
            ASSERT_EQ(buffer.drop(qint32(span.size())), span.size());
            model.erase(model.begin(), model.begin() + span.size());
        }
        ASSERT_EQ(buffer.count(), qint32(model.size()));
        ASSERT_EQ(buffer.freeSpace(), kCapacity - qint32(model.size()));
        ASSERT_EQ(buffer.isFull(), model.size() == size_t(kCapacity));
    }
}

TEST(SessionBuffer, LargestCapacityWrapsIntact)
{
    // 64 MiB, the same size that the forked test has refused.
    constexpr qint32 kLargest = 67108864;
    constexpr qint32 kChunk = 1 << 20;
    SessionBuffer buffer;
    ASSERT_TRUE(buffer.resize(kLargest));
    const QByteArray whole = numbered(kLargest);
    EXPECT_EQ(buffer.add(whole), kLargest);

    // Reading one chunk frees the head of storage, so the next add wraps to the start; the final
    // read must join the old tail to that chunk, totalling kLargest bytes.
    qint32 numBytes = kChunk;
    EXPECT_EQ(buffer.read(numBytes), whole.left(kChunk));
    EXPECT_EQ(buffer.add(numbered(kChunk, 7)), kChunk); // lands at the storage start
    numBytes = -1;
    const QByteArray rest = buffer.read(numBytes);
    ASSERT_EQ(numBytes, kLargest);
    EXPECT_TRUE(rest.startsWith(QByteArrayView(whole).sliced(kChunk)));
    EXPECT_TRUE(rest.endsWith(numbered(kChunk, 7)));
}

// A 64 MiB buffer that the system refuses leaves a usable, empty buffer
// instead of ending the program. The refusal is made real in a child
// process with a low address-space limit.
TEST(SessionBuffer, RefusedAllocationLeavesCapacityZero)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer aborts on a refused allocation instead of failing it";
#endif
    // The address-space limit is set only in the child, so the test process keeps its own limits.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SessionBuffer buffer;
        // Sizing first shows that a refused resize drops an existing capacity back to zero. Exit
        // codes 2 to 4 mark setup failures, 1 a wrong result.
        if (!buffer.resize(1024))
            ::_exit(2);
        rlimit limit {};
        ::getrlimit(RLIMIT_AS, &limit);
        // Current usage plus a little: small allocations still work.
        long pages = 0;
        // The first field of statm is the process's total size in pages.
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        if (pages <= 0)
            ::_exit(3);
        // Current size plus 16 MiB leaves too little room for a 64 MiB block.
        limit.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (16 << 20);
        // The soft limit cannot exceed the hard one, or setrlimit fails.
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
            limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(4);
        const bool resized = buffer.resize(67108864);
        const bool emptyAndUnsized = buffer.capacity() == 0 && buffer.add("abc", 3) == 0;
        ::_exit(!resized && emptyAndUnsized ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An abort on the refused allocation would appear here as a signal rather than an exit code.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
