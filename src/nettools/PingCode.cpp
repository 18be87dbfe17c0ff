/*
 * Sends ICMP echo requests with the globally configured time-out and renders reply status codes as
 * text against that same time-out.
 */
#include "PingCode.h"

#include "config/GlobalOptions.h"
#include "platform/IcmpEcho.h"
#include "platform/IcmpStatus.h"

int refreshPingTimeoutMs()
{
    PingTimeoutMs = PingTimeoutMsFor(GlobalOptions::global().PingTimeout);
    return PingTimeoutMs;
}

QString GetStatusCode(int status)
{
    return localisedStatusCode(status, PingTimeoutMs);
}

quint32 Ping(IcmpEcho &echo, const QString &address, const QString &data)
{
    // Refreshing first means a later GetStatusCode compares against the time-out this request was
    // sent with.
    return echo.send(address, data.toLocal8Bit(), refreshPingTimeoutMs());
}
