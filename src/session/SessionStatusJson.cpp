/*
 * Builds the JSON objects that describe sessions to other programs. sessionStatus() gathers one
 * session's identity, run state, both status lines, connected clients and byte counters, and small
 * helpers supply its times, device path and client list. Values that are absent become JSON null
 * rather than being left out, so every object has the same keys.
 */
#include "SessionStatusJson.h"

#include "platform/PortMap.h"
#include "platform/SocketMember.h"

#include <QDateTime>
#include <QJsonArray>

namespace {

QJsonValue timeText(const QDateTime &time)
{
    // An invalid time gives null; any other time is written in UTC as ISO 8601 text.
    return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODate)) : QJsonValue();
}

// The device the session opens, or the link it makes for applications.
QJsonValue devicePath(const SessionEngine &session, const QString &virtualPortFolder)
{
    const int connector = session.settings().Connector;
    // A connector of 0, a negative one or one past the list's last entry has no device and gives
    // null.
    if (connector <= 0 || connector >= SessionLists::kConnectorCount)
        return {};
    if (session.settings().CreateVirtualPort == 1)
        return QStringLiteral("%1/COM%2").arg(virtualPortFolder).arg(connector);
    return PortMap::global().devicePath(connector);
}

QJsonArray clients(const SessionEngine &session)
{
    QJsonArray list;
    for (const int i : session.connectedMembers()) {
        const SocketMember *member = session.socket(i);
        // Each connected member adds its remote address, its port and the time it connected.
        list.append(QJsonObject { { QStringLiteral("address"), member->remoteHostIP() },
                                  { QStringLiteral("port"), member->remotePort() },
                                  { QStringLiteral("since"), timeText(session.connectedSince(i)) } });
    }
    return list;
}

} // namespace

QString activityName(SessionEngine::Activity activity)
{
    switch (activity) {
    case SessionEngine::Activity::Inactive:
        return QStringLiteral("inactive");
    case SessionEngine::Activity::Active:
        return QStringLiteral("active");
    case SessionEngine::Activity::Waiting:
        return QStringLiteral("waiting");
    }
    // Reached only for a value outside the enum, which gets an empty name.
    return {};
}

QJsonObject sessionStatus(const SessionEngine &session, int number, const QString &virtualPortFolder)
{
    const bool active = session.isActive();
    // While it runs, the role and protocol it was started with count.
    const bool server = active ? session.record().runningRole == SessionEngine::Role::Server
                               : session.configuredRole() == SessionEngine::Role::Server;
    const bool udp = active ? session.record().UseUDP : session.settings().UseUDP != 0;
    const SessionEngine::Traffic &traffic = session.traffic();
    // The byte counters are cast to qint64 so they go in as JSON integers; "since" stays null
    // while the session is inactive.
    return QJsonObject {
        { QStringLiteral("session"), number },
        { QStringLiteral("topic"), session.commandTopic() },
        { QStringLiteral("description"), session.settings().SessionDescription },
        { QStringLiteral("active"), active },
        { QStringLiteral("state"), activityName(session.activity()) },
        { QStringLiteral("role"), server ? QStringLiteral("server") : QStringLiteral("client") },
        { QStringLiteral("protocol"), udp ? QStringLiteral("udp") : QStringLiteral("tcp") },
        { QStringLiteral("device"), devicePath(session, virtualPortFolder) },
        { QStringLiteral("com_status"), session.statusLine(SessionEngine::ComLine) },
        { QStringLiteral("tcp_status"), session.statusLine(SessionEngine::NetworkLine) },
        { QStringLiteral("clients"), clients(session) },
        { QStringLiteral("serial_to_network_bytes"), qint64(traffic.serialToNetwork) },
        { QStringLiteral("network_to_serial_bytes"), qint64(traffic.networkToSerial) },
        { QStringLiteral("discarded_bytes"), qint64(traffic.discarded) },
        { QStringLiteral("since"), active ? timeText(session.activeSince()) : QJsonValue() },
    };
}
