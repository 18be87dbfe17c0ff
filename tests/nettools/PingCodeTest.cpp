/*
 * Checks that Ping sets PingTimeoutMs from the PingTimeout index in the global options. Each case
 * first resets the value to 7, so only Ping can set it.
 */
#include "nettools/PingCode.h"

#include "config/GlobalOptions.h"
#include "platform/IcmpEcho.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Keeps the application-wide ping values of one test from leaking out.
struct PingGlobalsScope
{
    // Captures both values on construction and restores them on destruction, so they are restored
    // even when an expectation fails.
    PingGlobalsScope() : timeoutIndex(GlobalOptions::global().PingTimeout), timeoutMs(PingTimeoutMs) {}
    ~PingGlobalsScope()
    {
        GlobalOptions::global().PingTimeout = timeoutIndex;
        PingTimeoutMs = timeoutMs;
    }
    int timeoutIndex;
    int timeoutMs;
};

TEST(PingCodeTest, EveryPingTakesItsTimeoutFromTheGlobalOption)
{
    PingGlobalsScope scope;
    IcmpEcho echo;
    // Pairs of option index and the milliseconds expected from it. An index of -1 is expected to
    // give 500.
    const std::pair<int, int> rows[] = { { 0, 100 }, { 9, 1000 }, { 19, 2000 }, { -1, 500 } };
    for (const auto &[index, timeoutMs] : rows) {
        GlobalOptions::global().PingTimeout = index;
        PingTimeoutMs = 7;
        // The host cannot resolve, so only the timeout Ping sets is checked.
        Ping(echo, u"not an address"_s, u"Hello"_s);
        EXPECT_EQ(PingTimeoutMs, timeoutMs) << index;
    }
    // Cancels any requests Ping left outstanding before echo goes out of scope.
    echo.cancelAll();
}

} // namespace
