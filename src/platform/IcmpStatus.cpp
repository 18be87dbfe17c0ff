/*
 * Turns echo results into the program's IpStatus codes and into text for logs and windows.
 * GetStatusCode and localisedStatusCode share one lookup that picks a string table id for a status
 * and one formatter. They differ only in where the name comes from: the entry's English text or
 * LoadResString. The three statusFor functions map ICMP and ICMPv6 error pairs (type, code) and
 * local errno values onto those codes, with kGeneralFailure for whatever they do not tell apart.
 * PingTimeoutMsFor turns an index in the time-out list into milliseconds.
 */
#include "IcmpStatus.h"

#include "localisation/ResourceStringTable.h"
#include "localisation/ResourceStrings.h"

#include <QtGlobal>

#include <cerrno>
#include <climits>

namespace {

struct StatusName
{
    int status;
    int nameId; // string table id; its English text is the logged name
};

// Searched front to back. Each status appears once, so the first match is the only one.
constexpr StatusName kStatusNames[] = {
    { IpStatus::kSuccess, 5450 },
    { IpStatus::kBadIpFormat, 5451 },
    { IpStatus::kBufferTooSmall, 5452 },
    { IpStatus::kDestNetUnreachable, 5453 },
    { IpStatus::kDestHostUnreachable, 5454 },
    { IpStatus::kDestProtocolUnreachable, 5455 },
    { IpStatus::kDestPortUnreachable, 5456 },
    { IpStatus::kNoResources, 5457 },
    { IpStatus::kBadOption, 5458 },
    { IpStatus::kHardwareError, 5459 },
    { IpStatus::kPacketTooBig, 5460 },
    { IpStatus::kRequestTimedOut, 5461 },
    { IpStatus::kBadRequest, 5462 },
    { IpStatus::kBadRoute, 5463 },
    { IpStatus::kTtlExpiredTransit, 5464 },
    { IpStatus::kTtlExpiredReassembly, 5465 },
    { IpStatus::kParameterProblem, 5466 },
    { IpStatus::kSourceQuench, 5467 },
    { IpStatus::kOptionTooBig, 5468 },
    { IpStatus::kBadDestination, 5469 },
    { IpStatus::kAddressDeleted, 5470 },
    { IpStatus::kSpecMtuChange, 5471 },
    { IpStatus::kMtuChanged, 5472 },
    { IpStatus::kUnload, 5473 },
    { IpStatus::kAddressAdded, 5474 },
    { IpStatus::kGeneralFailure, 5475 },
    { IpStatus::kPending, 5476 },
};

constexpr int kPingTimeoutNameId = 5477;
constexpr int kUnknownStatusNameId = 5478;

// ICMP message types and the codes of "destination unreachable" we tell apart.
constexpr int kIcmpDestUnreachable = 3;
constexpr int kIcmpSourceQuench = 4;
constexpr int kIcmpTimeExceeded = 11;
constexpr int kIcmpParameterProblem = 12;

// A known status wins over the time-out check. Status 500 with a current time-out of 500 gets the
// ping time-out name, but status 0 reads as success even when the time-out is 0.
int statusNameId(int status, int currentPingTimeoutMs)
{
    for (const StatusName &entry : kStatusNames) {
        if (entry.status == status)
            return entry.nameId;
    }
    return status == currentPingTimeoutMs ? kPingTimeoutNameId : kUnknownStatusNameId;
}

QString statusCodeText(int status, const QString &name)
{
    return QString::number(status) + QLatin1String("   [") + name + QLatin1Char(']');
}

} // namespace

QString GetStatusCode(int status, int currentPingTimeoutMs)
{
    const ResourceStringEntry *name = findResourceString(statusNameId(status, currentPingTimeoutMs));
    return statusCodeText(status, QString::fromUtf8(name->english));
}

QString localisedStatusCode(int status, int currentPingTimeoutMs)
{
    return statusCodeText(status, LoadResString(statusNameId(status, currentPingTimeoutMs)));
}

int PingTimeoutMsFor(int pingTimeoutIndex)
{
    // Computed in 64 bits so that no index can overflow. Index 4 gives 500 and index 19 gives
    // 2000. Index -1 or below gives 0 or less and falls back to 500, and anything past INT_MAX is
    // clamped to it.
    const qint64 timeoutMs = 100 * (qint64(pingTimeoutIndex) + 1);
    if (timeoutMs < 1)
        return 500;
    return int(qMin<qint64>(timeoutMs, INT_MAX));
}

int statusForIcmpError(int type, int code)
{
    switch (type) {
    case kIcmpDestUnreachable:
        // Any code not listed, 1 included, ends in the default kDestHostUnreachable.
        switch (code) {
        case 0: // network
        case 6: // network unknown
        case 9: // network administratively prohibited
        case 11: // network unreachable for the type of service
            return IpStatus::kDestNetUnreachable;
        case 2: return IpStatus::kDestProtocolUnreachable;
        case 3: return IpStatus::kDestPortUnreachable;
        case 4: return IpStatus::kPacketTooBig; // fragmentation needed
        case 5: return IpStatus::kBadRoute; // source route failed
        default: return IpStatus::kDestHostUnreachable;
        }
    case kIcmpSourceQuench: return IpStatus::kSourceQuench;
    case kIcmpTimeExceeded:
        // Code 1 is the fragment reassembly time-out. Every other code, 0 included, counts as a
        // hop limit reached in transit.
        return code == 1 ? IpStatus::kTtlExpiredReassembly : IpStatus::kTtlExpiredTransit;
    case kIcmpParameterProblem: return IpStatus::kParameterProblem;
    // Types with no status of their own end here, an echo reply's type included.
    default: return IpStatus::kGeneralFailure;
    }
}

int statusForIcmp6Error(int type, int code)
{
    // ICMPv6 numbers its error types differently from ICMP: 2 is packet too big, 3 time exceeded
    // and 4 parameter problem.
    switch (type) {
    case 1: // destination unreachable
        switch (code) {
        case 0: return IpStatus::kDestNetUnreachable; // no route
        case 4: return IpStatus::kDestPortUnreachable;
        default: return IpStatus::kDestHostUnreachable;
        }
    case 2: return IpStatus::kPacketTooBig;
    case 3: return code == 1 ? IpStatus::kTtlExpiredReassembly : IpStatus::kTtlExpiredTransit;
    case 4: return IpStatus::kParameterProblem;
    default: return IpStatus::kGeneralFailure;
    }
}

int statusForLocalError(int error)
{
    // Network and host failures each fold into one status. Unlisted values such as EACCES or EPERM
    // become kGeneralFailure.
    switch (error) {
    case ENETUNREACH:
    case ENETDOWN:
        return IpStatus::kDestNetUnreachable;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return IpStatus::kDestHostUnreachable;
    case EMSGSIZE: return IpStatus::kPacketTooBig;
    case ENOBUFS:
    case ENOMEM:
        return IpStatus::kNoResources;
    case EPROTO: return IpStatus::kParameterProblem;
    default: return IpStatus::kGeneralFailure;
    }
}
