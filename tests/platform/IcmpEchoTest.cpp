// ICMP echo against loopback and against network namespaces the test
// creates for itself; nothing is ever sent beyond 127.0.0.0/8 or those
// namespaces.
#include "platform/IcmpEcho.h"
#include "platform/IcmpStatus.h"

#include "support/IcmpPermissions.h"
#include "support/ProcessProbe.h"
#include "support/NetworkNamespace.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <cerrno>

#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 kLoopbackDecimal = 16777343; // 127.0.0.1 read little-endian

// Collects the replies of one IcmpEcho by request id.
struct ReplyLog
{
    explicit ReplyLog(IcmpEcho &echo)
    {
        // The connection uses echo as its context, so it ends when echo is destroyed. counts lets
        // waitFor check that each request is reported exactly once.
        QObject::connect(&echo, &IcmpEcho::finished, &echo,
                         [this](quint32 id, const EchoReply &reply) {
                             ++counts[id];
                             replies[id] = reply;
                         });
    }
    bool has(quint32 id) const { return replies.count(id) > 0; }
    // If no report arrives, replies[id] inserts a default EchoReply and returns it, after the two
    // failed expectations.
    EchoReply waitFor(quint32 id, int timeoutMs = 10000)
    {
        EXPECT_TRUE(waitUntil([&] { return has(id); }, timeoutMs)) << "request " << id;
        EXPECT_EQ(counts[id], 1) << "request " << id;
        return replies[id];
    }
    std::map<quint32, EchoReply> replies;
    std::map<quint32, int> counts;
};

// What the session's watchdog learns from one ping of the address.
int watchdogStatus(const QString &address, int timeoutMs)
{
    QObject context;
    // The status starts at 1, a value no test here expects as a result, so the wait ends on the
    // first callback.
    int status = 1;
    // The callback is tied to context, which is local, so context must live until the wait is
    // over.
    PingRemoteHost(address, timeoutMs, &context, [&](int result) { status = result; });
    EXPECT_TRUE(waitUntil([&] { return status != 1; })) << address.toStdString();
    return status;
}

TEST(IcmpStatusTest, IcmpAndLocalErrorsBecomeStatusCodes)
{
    // Each row gives an ICMP type, a code and the expected status. Codes 0 and 9 of type 3 share
    // one status, as do codes 1, 10 and 13.
    const std::tuple<int, int, int> icmpRows[] = {
        { 3, 0, 11002 }, { 3, 1, 11003 }, { 3, 2, 11004 }, { 3, 3, 11005 }, { 3, 4, 11009 },
        { 3, 5, 11012 }, { 3, 9, 11002 }, { 3, 10, 11003 }, { 3, 13, 11003 }, { 4, 0, 11016 },
        { 11, 0, 11013 }, { 11, 1, 11014 }, { 12, 0, 11015 }, { 42, 0, 11050 },
    };
    for (const auto &[type, code, status] : icmpRows)
        EXPECT_EQ(statusForIcmpError(type, code), status) << type << '/' << code;
    // The value 0 checks that a missing errno still maps to a status. That status is the same as
    // for EPERM and for ICMP type 42.
    const std::pair<int, int> localRows[] = { { ENETUNREACH, 11002 }, { EHOSTUNREACH, 11003 },
                                              { EMSGSIZE, 11009 }, { ENOBUFS, 11006 },
                                              { EPERM, 11050 }, { 0, 11050 } };
    for (const auto &[error, status] : localRows)
        EXPECT_EQ(statusForLocalError(error), status) << error;
}

TEST(IcmpEchoTest, BadAddressesEndUnsentLoopbackAnswersAndCancelledRequestsOrGoneContextsReportNothingAndLeakNoSockets)
{
    // The object is held in a unique_ptr so it can be destroyed mid-test while requests are
    // pending.
    auto echo = std::make_unique<IcmpEcho>();
    ReplyLog log(*echo);
    // None of these is a plain numeric IPv4 or IPv6 literal. The list includes a host name, an
    // octet out of range, a space, the broadcast address, an embedded NUL and full-width digits,
    // so each must be refused before sending.
    const QString addresses[] = { u"localhost"_s, QString(), u"1.2.3.999"_s, u"my host"_s,
                                  u"255.255.255.255"_s, u"127.0.0.1\0x"_s, u"１２７.0.0.1"_s };
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        // Even a refusal is reported later through finished and never from inside send().
        const quint32 id = echo->send(address, "Hello", 1000);
        EXPECT_FALSE(log.has(id));
        const EchoReply reply = log.waitFor(id);
        EXPECT_EQ(reply.Status, -1);
        EXPECT_FALSE(reply.Sent);
        EXPECT_EQ(reply.Address, 0u);
        EXPECT_EQ(reply.DataSize, 0u);
    }
    // More data than the reply record holds is refused before sending.
    const EchoReply tooLong = log.waitFor(echo->send(u"127.0.0.1"_s, QByteArray(251, 'x'), 1000));
    EXPECT_EQ(tooLong.Status, IpStatus::kBufferTooSmall);
    EXPECT_FALSE(tooLong.Sent);

    if (!canSendIcmp())
        GTEST_SKIP() << "neither ICMP datagram nor raw sockets are permitted here "
                        "(net.ipv4.ping_group_range excludes our group and CAP_NET_RAW is missing)";
    auto context = std::make_unique<QObject>();
    bool called = false;
    PingRemoteHost(u"127.0.0.1"_s, 1000, context.get(), [&](int) { called = true; });
    // The context is destroyed before the ping can answer; a later check requires that the
    // callback never ran.
    context.reset();
    // Several requests in flight each get their own reply; IPv6 literals go
    // as ICMPv6, with or without brackets, and have no IPv4 number.
    const struct { QString address; QByteArray data; QString replier; quint32 number; } rows[] = {
        { u"127.0.0.1"_s, "Testing 123", u"127.0.0.1"_s, kLoopbackDecimal },
        { u"127.0.0.2"_s, QByteArray(250, 'x'), u"127.0.0.2"_s, kLoopbackDecimal + (1u << 24) },
        { u"127.0.0.1"_s, QByteArray(), u"127.0.0.1"_s, kLoopbackDecimal },
        { u"::1"_s, "six", u"::1"_s, 0 },
        { u"[::1]"_s, "six", u"::1"_s, 0 },
    };
    std::vector<quint32> ids;
    for (const auto &row : rows) {
        // Each send adds one to pendingCount(), because nothing finishes inside send().
        ids.push_back(echo->send(row.address, row.data, 2000));
        // Results come from the event loop, never from inside send().
        EXPECT_FALSE(log.has(ids.back()));
        EXPECT_EQ(echo->pendingCount(), int(ids.size()));
    }
    // The ids are non-zero and distinct, so the replies can be told apart by id.
    EXPECT_NE(ids[0], 0u);
    EXPECT_NE(ids[0], ids[1]);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(rows[i].address.toStdString());
        const EchoReply reply = log.waitFor(ids[i]);
        EXPECT_EQ(reply.Status, 0);
        EXPECT_TRUE(reply.Sent);
        EXPECT_EQ(reply.AddressText, rows[i].replier);
        EXPECT_EQ(reply.Address, rows[i].number);
        // Only IPv4 replies carry a number to turn back into text. For ::1, Address is 0 and only
        // AddressText is checked.
        if (rows[i].number != 0)
            EXPECT_EQ(IPToText(reply.addressBytes()), rows[i].replier);
        EXPECT_EQ(reply.DataSize, quint32(rows[i].data.size()));
        EXPECT_EQ(reply.Data, rows[i].data);
        EXPECT_LT(reply.RoundTripTime, 2000u);
    }
    EXPECT_EQ(echo->pendingCount(), 0);

    // Cancelled requests, and pings whose context is gone, report nothing.
    // The echoes above let Qt set up whatever it keeps open for good.
    const auto descriptors = [] { return openDescriptorCount(QCoreApplication::applicationPid()); };
    const int descriptorsBefore = descriptors();
    const quint32 badAddress = echo->send(u"nonsense"_s, "x", 1000);
    const quint32 pending = echo->send(u"127.0.0.1"_s, "x", 1000);
    // cancelAll drops both requests, including the refused one whose report was still queued.
    echo->cancelAll();
    EXPECT_EQ(echo->pendingCount(), 0);
    // Twenty more round trips give any stray report of the cancelled requests time to arrive,
    // which the checks below would catch.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(log.waitFor(echo->send(u"127.0.0.1"_s, "again", 2000)).Status, 0);
    EXPECT_FALSE(log.has(badAddress));
    EXPECT_FALSE(log.has(pending));
    EXPECT_FALSE(called);
    // A ping through PingRemoteHost still succeeds after the cancellation.
    EXPECT_EQ(watchdogStatus(u"127.0.0.1"_s, 1000), 0);

    // Destroying the object with requests pending is silent as well.
    echo->send(u"127.0.0.1"_s, "x", 1000);
    echo->send(u"nonsense"_s, "x", 1000);
    echo.reset();
    // The count must fall back to the baseline within 5 s, so the sockets of the pending requests
    // are closed when echo is destroyed.
    EXPECT_TRUE(waitUntil([&] { return descriptors() <= descriptorsBefore; }, 5000))
        << descriptors() << " descriptors open, " << descriptorsBefore << " before";
}

TEST(IcmpEchoTest, BothSocketKindsWorkWhereTheKernelAllowsThemAndNoAnswerIsRequestTimedOut)
{
    // The sysctl changes below apply only inside the network namespace this test enters.
    ENTER_OWN_NAMESPACE(scope);
    // This range admits every group id to ICMP datagram sockets.
    ASSERT_TRUE(scope.setSysctl("ipv4/ping_group_range", "0 2147483647"));
    IcmpEcho echo;
    ReplyLog log(echo);
    echo.setTransport(IcmpEcho::Transport::DatagramOnly);
    EchoReply reply = log.waitFor(echo.send(u"127.0.0.1"_s, "datagram", 2000));
    EXPECT_EQ(reply.Status, 0);
    EXPECT_EQ(reply.Data, QByteArray("datagram"));

    // With this setting the kernel answers no echo requests, so each request below must time out.
    ASSERT_TRUE(scope.setSysctl("ipv4/icmp_echo_ignore_all", "1"));
    for (const auto transport : { IcmpEcho::Transport::DatagramOnly, IcmpEcho::Transport::RawOnly }) {
        if (transport == IcmpEcho::Transport::RawOnly && !canOpenIcmpSocket(SOCK_RAW))
            continue;
        echo.setTransport(transport);
        QElapsedTimer clock;
        clock.start();
        reply = log.waitFor(echo.send(u"127.0.0.1"_s, "Hello", 300));
        // 290 leaves room for timer granularity against the 300 ms timeout.
        EXPECT_GE(clock.elapsed(), 290);
        EXPECT_EQ(reply.Status, IpStatus::kRequestTimedOut);
        // A timed-out request counts as sent but has no address, no data and no round-trip time.
        EXPECT_TRUE(reply.Sent);
        EXPECT_EQ(reply.Address, 0u);
        EXPECT_EQ(reply.DataSize, 0u);
        EXPECT_EQ(reply.RoundTripTime, 0u);
    }
    EXPECT_EQ(watchdogStatus(u"127.0.0.1"_s, 200), IpStatus::kRequestTimedOut);
    // Echo answering is restored before the next part of the test.
    ASSERT_TRUE(scope.setSysctl("ipv4/icmp_echo_ignore_all", "0"));

    echo.setTransport(IcmpEcho::Transport::DatagramOnly);
    // "1 0" is an empty range, so no group may open datagram sockets, and a DatagramOnly request
    // fails before sending.
    ASSERT_TRUE(scope.setSysctl("ipv4/ping_group_range", "1 0"));
    reply = log.waitFor(echo.send(u"127.0.0.1"_s, "datagram", 2000));
    EXPECT_EQ(reply.Status, IpStatus::kGeneralFailure);
    EXPECT_FALSE(reply.Sent);

    if (!canOpenIcmpSocket(SOCK_RAW))
        GTEST_SKIP() << "raw ICMP sockets need CAP_NET_RAW";
    echo.setTransport(IcmpEcho::Transport::RawOnly);
    reply = log.waitFor(echo.send(u"127.0.0.1"_s, "raw", 2000));
    EXPECT_EQ(reply.Status, 0);
    EXPECT_EQ(reply.Address, kLoopbackDecimal);
    EXPECT_EQ(reply.Data, QByteArray("raw"));
    // A raw ICMPv6 socket sees neighbour discovery and more: only our reply counts.
    reply = log.waitFor(echo.send(u"::1"_s, "raw6", 2000));
    EXPECT_EQ(reply.Status, 0);
    EXPECT_EQ(reply.AddressText, u"::1"_s);
    EXPECT_EQ(reply.Data, QByteArray("raw6"));
}

TEST(IcmpEchoTest, WithoutIcmpPermissionTheDialogSeesFailureAndTheWatchdogSuccess)
{
    ENTER_OWN_NAMESPACE(scope);
    // Datagram sockets are removed by the empty group range, and raw sockets by WithoutRawSockets.
    ASSERT_TRUE(scope.setSysctl("ipv4/ping_group_range", "1 0"));
    WithoutRawSockets noRaw;
    // The test is skipped unless both socket kinds really are unavailable to this thread.
    if (!noRaw.changed() || canOpenIcmpSocket(SOCK_RAW) || canOpenIcmpSocket(SOCK_DGRAM))
        GTEST_SKIP() << "cannot take ICMP permission away from this thread";

    IcmpEcho echo;
    ReplyLog log(echo);
    const EchoReply reply = log.waitFor(echo.send(u"127.0.0.1"_s, "Hello", 1000));
    EXPECT_EQ(reply.Status, IpStatus::kGeneralFailure);
    EXPECT_FALSE(reply.Sent);
    EXPECT_EQ(GetStatusCode(reply.Status, 1000), u"11050   [IP General Failure]"_s);
    // Lacking permission must not look like a dead peer to the watchdog, so it gets 0; a bad
    // address still gets -1.
    EXPECT_EQ(watchdogStatus(u"127.0.0.1"_s, 1000), 0);
    EXPECT_EQ(watchdogStatus(u"bad"_s, 1000), -1) << "a bad address stays a failure for the watchdog";
}

TEST(IcmpEchoTest, NoRouteAndIcmpErrorsAboutTheRequestEndItEarly)
{
    ENTER_OWN_NAMESPACE(scope);
    if (!canSendIcmp())
        GTEST_SKIP() << "no ICMP socket permitted here";
    // The namespace has nothing but loopback, so 192.0.2.1 has no route and
    // the kernel refuses the send: that is a verdict on the peer, for the
    // watchdog too.
    IcmpEcho echo;
    ReplyLog log(echo);
    const EchoReply unrouted = log.waitFor(echo.send(u"192.0.2.1"_s, "Hello", 1000));
    EXPECT_EQ(unrouted.Status, IpStatus::kDestNetUnreachable);
    // The kernel refused the send, so the request counts as unsent even though its status is about
    // the peer.
    EXPECT_FALSE(unrouted.Sent);
    EXPECT_EQ(watchdogStatus(u"192.0.2.1"_s, 1000), IpStatus::kDestNetUnreachable);

    // A link with nobody on the far side: address resolution for 192.0.2.2
    // fails after one try and the stack answers "host unreachable".
    if (!NetworkNamespaceScope::ip({ u"link"_s, u"add"_s, u"vell0"_s, u"type"_s, u"veth"_s, u"peer"_s,
                                     u"name"_s, u"vell1"_s })
        || !NetworkNamespaceScope::ip({ u"addr"_s, u"add"_s, u"192.0.2.1/24"_s, u"dev"_s, u"vell0"_s })
        || !NetworkNamespaceScope::ip({ u"link"_s, u"set"_s, u"vell0"_s, u"up"_s })
        || !NetworkNamespaceScope::ip({ u"link"_s, u"set"_s, u"vell1"_s, u"up"_s }))
        GTEST_SKIP() << "cannot make a veth pair with ip(8) in the test namespace";
    // One solicitation with 100 ms between tries makes address resolution fail quickly.
    ASSERT_TRUE(scope.setSysctl("ipv4/neigh/vell0/mcast_solicit", "1"));
    ASSERT_TRUE(scope.setSysctl("ipv4/neigh/vell0/retrans_time_ms", "100"));

    // Any group may open datagram sockets again within this namespace.
    ASSERT_TRUE(scope.setSysctl("ipv4/ping_group_range", "0 2147483647"));
    // Each kind of socket gets its own silent address, so each waits for a
    // resolution of its own.
    const std::pair<IcmpEcho::Transport, QString> rows[] = {
        { IcmpEcho::Transport::DatagramOnly, u"192.0.2.2"_s },
        { IcmpEcho::Transport::RawOnly, u"192.0.2.3"_s },
    };
    for (const auto &[transport, address] : rows) {
        if (transport == IcmpEcho::Transport::RawOnly && !canOpenIcmpSocket(SOCK_RAW))
            continue;
        SCOPED_TRACE(address.toStdString());
        echo.setTransport(transport);
        QElapsedTimer clock;
        clock.start();
        const EchoReply reply = log.waitFor(echo.send(address, "Hello", 8000));
        // The ICMP error must arrive well before the 8000 ms timeout ends the request.
        EXPECT_LT(clock.elapsed(), 8000);
        EXPECT_EQ(reply.Status, IpStatus::kDestHostUnreachable);
        // The request left the socket and the error came back, so it counts as sent.
        EXPECT_TRUE(reply.Sent);
        EXPECT_EQ(IPToText(reply.addressBytes()), u"192.0.2.1"_s); // the reporter
        EXPECT_EQ(reply.DataSize, 0u);
    }
}

TEST(IcmpEchoTest, HostNamesResolveToTheirFirstIPv4AddressAndLiteralsToThemselves)
{
    QObject context;
    const std::pair<QString, QString> rows[] = {
        { u"localhost"_s, u"127.0.0.1"_s },
        { u"127.0.0.1"_s, u"127.0.0.1"_s },
        { u"::1"_s, u"::1"_s },
        { u"no-such-host.invalid"_s, QString() },
        { QString(), QString() },
    };
    for (const auto &[name, expected] : rows) {
        SCOPED_TRACE(name.toStdString());
        std::optional<QString> result;
        // The answer comes asynchronously; result is still unset right after the call.
        GetIPFromHostName(name, &context, [&](const QString &address) { result = address; });
        EXPECT_FALSE(result.has_value());
        // 30 s allows for a slow lookup of the .invalid name.
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
        // If no answer arrives, value_or shows "(none)" in the failure output.
        EXPECT_EQ(result.value_or(u"(none)"_s), expected);
    }
}

} // namespace
