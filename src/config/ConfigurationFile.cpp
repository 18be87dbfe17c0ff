/*
 * Translates between an IniProfile and the in-memory Configuration. readConfiguration reads the
 * global section and, through readSession, the first kMaxSessionsRead SessionN sections; sessions
 * numbered above that are kept only as raw section copies, the surplus. writeConfiguration writes
 * the same keys back and places the surplus copies right after the open sessions, so sessions that
 * were never loaded survive a save. The ports section is read both parsed, as connector numbers to
 * devices, and as a raw copy, which is written back only when writeDevices is set. numericText
 * gives number text a single spelling for the file.
 */
#include "ConfigurationFile.h"

#include "ProgramFolder.h"
#include "localisation/NumberText.h"
#include "platform/NumberedName.h"


#include <algorithm>
#include <climits>

namespace {

using ConfigurationKeys::kGlobalSection;
using ConfigurationKeys::kPortsSection;

// Each key has its own default. Among them are buffer size 2, multi-connect, connect-on-open and
// reopen switched on, a 150 timeout, and "Username:" and "Password:" prompts.
SessionConfig readSession(const IniProfile &profile, const QString &section)
{
    auto number = [&](const char *key, int defaultValue) {
        return profile.readInt(section, QLatin1String(key), defaultValue);
    };
    auto text = [&](const char *key, const QString &defaultValue) {
        return profile.readString(section, QLatin1String(key), defaultValue);
    };

    SessionConfig session;
    SessionSettings &s = session.settings;
    s.Connector = number("Connector", 0);
    s.BaudRate = number("BaudRate", 0);
    s.Parity = number("Parity", 0);
    s.Databits = number("Databits", 0);
    s.Stopbits = number("Stopbits", 0);
    s.FlowControl = number("FlowControl", 0);
    s.BufferSize = number("BufferSize", 2);
    s.BufferSerialData = number("BufferSerialData", 0);
    s.CreateVirtualPort = number("CreateVirtualPort", 0);
    s.UseUDP = number("UseUDP", 0);
    s.LocalIP = text("LocalIP", QString());
    s.IPAddress = text("IPAddress", QString());
    s.PortNumber = text("PortNumber", QString());
    // Any non-zero TCPOption reads as 1, the same mapping writeSession uses.
    s.TCPOption = number("TCPOption", 0) != 0 ? 1 : 0;

    SessionOptions &o = session.options;
    o.AllowMultiConnect = number("AllowMultiConnect", 1);
    o.ServerSerialOptions = number("ServerSerialOptions", 0);
    o.ServerTCPOptions = number("ServerTCPOptions", 0);
    o.ClientOptions = number("ClientOptions", 0);
    o.ConnectOnVirtualOpen = number("ConnectOnVirtualOpen", 1);
    o.ReopenDevice = number("ReopenDevice", 1);
    o.Rfc2217 = number("Rfc2217", 0);
    o.Trace = number("Trace", 0);
    o.UserPrompt = text("UserPrompt", QStringLiteral("Username:"));
    o.UserPromptResponse = text("UserPromptResponse", QString());
    o.PasswordPrompt = text("PasswordPrompt", QStringLiteral("Password:"));
    o.PasswordPromptResponse = text("PasswordPromptResponse", QString());

    session.AutoActivate = number("AutoActivate", 0);
    s.WaitForCr = number("WaitForCr", 0);
    // The timeout is read as an integer and kept as its text, so 150 becomes "150"; writeSession
    // writes it back through numericText.
    s.TimeoutValue = QString::number(number("TimeoutValue", 150));
    s.SessionDescription = text("SessionDescription", QString());
    s.ConnectorText.clear(); // the window derives it from Connector
    return session;
}

QHash<int, QString> readPorts(const IniProfile &profile)
{
    QHash<int, QString> ports;
    const QStringList keys = profile.keys(kPortsSection);
    for (const QString &key : keys) {
        const QStringView digits = digitsAfterPrefix(key, QLatin1String("COM"), 3);
        if (digits.isEmpty())
            continue;
        const int number = digits.toInt();
        // Only connector numbers from 1 to kConnectorCount - 1 are kept. When two keys give the
        // same number, the one listed first wins.
        if (number < 1 || number >= SessionLists::kConnectorCount || ports.contains(number))
            continue;
        const QString device = profile.readString(kPortsSection, key, QString());
        // An empty entry means the port's usual device.
        if (!device.isEmpty())
            ports.insert(number, device);
    }
    return ports;
}

// Writes every field readSession reads, in its own order; TCPOption is written as 0 or 1, and
// TimeoutValue in numericText's spelling.
void writeSession(IniProfile &profile, const QString &section, const SessionConfig &session)
{
    auto number = [&](const char *key, int value) {
        profile.writeInt(section, QLatin1String(key), value);
    };
    auto text = [&](const char *key, const QString &value) {
        profile.writeString(section, QLatin1String(key), value);
    };

    const SessionSettings &s = session.settings;
    number("Connector", s.Connector);
    number("BaudRate", s.BaudRate);
    number("Parity", s.Parity);
    number("Databits", s.Databits);
    number("Stopbits", s.Stopbits);
    number("FlowControl", s.FlowControl);
    number("BufferSize", s.BufferSize);
    number("CreateVirtualPort", s.CreateVirtualPort);
    number("UseUDP", s.UseUDP);
    number("BufferSerialData", s.BufferSerialData);
    text("LocalIP", s.LocalIP);
    text("IPAddress", s.IPAddress);
    text("PortNumber", s.PortNumber);
    number("TCPOption", s.TCPOption != 0 ? 1 : 0);
    number("AutoActivate", session.AutoActivate);
    number("WaitForCr", s.WaitForCr);
    text("TimeoutValue", numericText(s.TimeoutValue));

    const SessionOptions &o = session.options;
    number("AllowMultiConnect", o.AllowMultiConnect);
    number("ServerSerialOptions", o.ServerSerialOptions);
    number("ServerTCPOptions", o.ServerTCPOptions);
    number("ClientOptions", o.ClientOptions);
    number("ConnectOnVirtualOpen", o.ConnectOnVirtualOpen);
    number("ReopenDevice", o.ReopenDevice);
    number("Rfc2217", o.Rfc2217);
    number("Trace", o.Trace);
    text("UserPrompt", o.UserPrompt);
    text("UserPromptResponse", o.UserPromptResponse);
    text("PasswordPrompt", o.PasswordPrompt);
    text("PasswordPromptResponse", o.PasswordPromptResponse);
    text("SessionDescription", s.SessionDescription);
}

// The number of a "SessionN" section name, or 0.
qint64 sessionNumber(const QString &sectionName)
{
    const QString trimmed = sectionName.trimmed();
    const QStringView digits = digitsAfterPrefix(trimmed, QLatin1String("Session"), 18);
    // A number with a leading zero is refused, so "Session01" is no session while "Session12" is
    // 12. A name without digits after the prefix also gives 0.
    return digits.isEmpty() || digits.startsWith(u'0') ? 0 : digits.toLongLong();
}

SurplusSessions readSurplus(const IniProfile &profile, int numSessions)
{
    SurplusSessions surplus;
    // Sessions beyond kMaxSessionsRead are not loaded but counted and kept by offset. With
    // NumSessions = kMaxSessionsRead + 3, the count is 3 and the section Session(kMaxSessionsRead
    // + 1) is stored under 1.
    if (numSessions <= kMaxSessionsRead)
        return surplus;
    surplus.count = qint64(numSessions) - kMaxSessionsRead;
    const QStringList names = profile.sectionNames();
    for (const QString &name : names) {
        const qint64 n = sessionNumber(name);
        // Sections above NumSessions are ignored, and the first section seen for an offset is the
        // one kept. An offset with no section still counts toward count.
        if (n > kMaxSessionsRead && n <= numSessions && !surplus.sections.contains(n - kMaxSessionsRead))
            surplus.sections.insert(n - kMaxSessionsRead, *profile.copySection(name));
    }
    return surplus;
}

// The surplus sessions follow the open ones. A number in their range with no
// section of its own must not pick up a stale section the file still has.
void writeSurplus(IniProfile &profile, qint64 openSessions, const SurplusSessions &surplus)
{
    const QStringList names = profile.sectionNames();
    for (const QString &name : names) {
        // Offsets are measured from the current number of open sessions, so the surplus follows
        // them even when sessions were added or removed. With 5 open sessions, surplus offset 2 is
        // written as Session7.
        const qint64 offset = sessionNumber(name) - openSessions;
        // A section in the surplus range that has no copy of its own is removed, so an old
        // Session7 cannot come back as a session.
        if (offset >= 1 && offset <= surplus.count && !surplus.sections.contains(offset))
            profile.removeSection(name);
    }
    for (auto it = surplus.sections.cbegin(); it != surplus.sections.cend(); ++it)
        profile.pasteSection(QStringLiteral("Session%1").arg(openSessions + it.key()), it.value());
}

} // namespace

QString ConfigurationKeys::sessionSection(int number)
{
    return QStringLiteral("Session%1").arg(number);
}

Configuration readConfiguration(const IniProfile &profile)
{
    const QString &g = kGlobalSection;
    Configuration config;
    // NumSessions is kept as read, even above the cap, so readSurplus can count what lies beyond.
    config.NumSessions = profile.readInt(g, QStringLiteral("NumSessions"), 0);

    MainWindowPlacement &p = config.placement;
    p.left = profile.readInt(g, QStringLiteral("MainLeft"), 1000);
    p.top = profile.readInt(g, QStringLiteral("MainTop"), 1000);
    p.width = profile.readInt(g, QStringLiteral("MainWidth"), 7000);
    p.height = profile.readInt(g, QStringLiteral("MainHeight"), 7000);
    p.windowState = profile.readInt(g, QStringLiteral("WindowState"), 0);

    GlobalOptions &o = config.options;
    o.OnErrorRunApp = profile.readString(g, QStringLiteral("OnErrorRunApp"), QString());
    o.Password = profile.readString(g, QStringLiteral("Password"), QString());
    o.LogErrors = profile.readInt(g, QStringLiteral("LogErrors"), 0);
    o.PingEnabled = profile.readInt(g, QStringLiteral("PingEnabled"), 0);
    o.PingFrequency = profile.readInt(g, QStringLiteral("PingFrequency"), 3);
    o.PingTimeout = profile.readInt(g, QStringLiteral("PingTimeout"), 9);
    o.PacketSize = boundedPacketSize(profile.readInt(g, QStringLiteral("PacketSize"), kDefaultPacketSize));
    o.LoadWithWindows = profile.readInt(g, QStringLiteral("LoadWithWindows"), 0);
    const int traceMaxBytes = profile.readInt(g, QStringLiteral("TraceMaxBytes"), kDefaultTraceMaxBytes);
    // Values under 4096 fall back to the default; a stored 1000 reads as kDefaultTraceMaxBytes.
    o.TraceMaxBytes = traceMaxBytes >= 4096 ? traceMaxBytes : kDefaultTraceMaxBytes;
    // Only "pcap" survives, with blanks and case ignored: " PCAP " reads as "pcap", and anything
    // else as "text".
    o.TraceFormat = profile.readString(g, QStringLiteral("TraceFormat"), QStringLiteral("text")).trimmed().toLower()
                        == QStringLiteral("pcap") ? QStringLiteral("pcap") : QStringLiteral("text");

    // Sessions 1 to min(NumSessions, kMaxSessionsRead) are read; a NumSessions of zero or less
    // reads none.
    const int sessionCount = std::min(config.NumSessions, kMaxSessionsRead);
    if (sessionCount > 0)
        config.sessions.reserve(sessionCount);
    for (int n = 1; n <= sessionCount; ++n)
        config.sessions.append(readSession(profile, ConfigurationKeys::sessionSection(n)));
    config.surplus = readSurplus(profile, config.NumSessions);

    config.ports = readPorts(profile);
    config.devices.portsSection = profile.copySection(kPortsSection);
    config.devices.virtualPortFolder = profile.readString(g, QStringLiteral("VirtualPortFolder"), QString());
    return config;
}

void writeConfiguration(IniProfile &profile, const Configuration &config, bool writePlacement)
{
    const QString &g = kGlobalSection;
    const MainWindowPlacement &p = config.placement;
    // The placement keys in the file are left untouched unless writePlacement is set; WindowState
    // is always written.
    if (writePlacement) {
        profile.writeInt(g, QStringLiteral("MainLeft"), p.left);
        profile.writeInt(g, QStringLiteral("MainTop"), p.top);
        profile.writeInt(g, QStringLiteral("MainWidth"), p.width);
        profile.writeInt(g, QStringLiteral("MainHeight"), p.height);
    }

    const GlobalOptions &o = config.options;
    // NumSessions counts the open sessions plus the surplus, capped at INT_MAX for the int key.
    const qint64 sessionCount = config.sessions.size() + config.surplus.count;
    profile.writeInt(g, QStringLiteral("NumSessions"), int(std::min<qint64>(sessionCount, INT_MAX)));
    profile.writeInt(g, QStringLiteral("WindowState"), p.windowState);
    profile.writeString(g, QStringLiteral("OnErrorRunApp"), o.OnErrorRunApp);
    profile.writeInt(g, QStringLiteral("LogErrors"), o.LogErrors);
    profile.writeInt(g, QStringLiteral("LoadWithWindows"), o.LoadWithWindows);
    profile.writeInt(g, QStringLiteral("PingEnabled"), o.PingEnabled);
    profile.writeInt(g, QStringLiteral("PingFrequency"), o.PingFrequency);
    profile.writeInt(g, QStringLiteral("PingTimeout"), o.PingTimeout);
    profile.writeInt(g, QStringLiteral("PacketSize"), o.PacketSize);
    profile.writeString(g, QStringLiteral("Password"), o.Password);
    // Written only once set, so files of users who never trace stay as they were.
    if (o.TraceMaxBytes != kDefaultTraceMaxBytes || profile.hasKey(g, QStringLiteral("TraceMaxBytes")))
        profile.writeInt(g, QStringLiteral("TraceMaxBytes"), o.TraceMaxBytes);
    if (o.TraceFormat != QStringLiteral("text") || profile.hasKey(g, QStringLiteral("TraceFormat")))
        profile.writeString(g, QStringLiteral("TraceFormat"), o.TraceFormat);

    for (qsizetype i = 0; i < config.sessions.size(); ++i)
        writeSession(profile, ConfigurationKeys::sessionSection(int(i + 1)), config.sessions[i]);
    writeSurplus(profile, config.sessions.size(), config.surplus);

    // With writeDevices, the ports section is replaced as a whole by config.devices.portsSection,
    // and an empty virtual port folder removes its key.
    if (config.writeDevices) {
        profile.pasteSection(kPortsSection, config.devices.portsSection);
        if (config.devices.virtualPortFolder.isEmpty())
            profile.removeKey(g, QStringLiteral("VirtualPortFolder"));
        else
            profile.writeString(g, QStringLiteral("VirtualPortFolder"), config.devices.virtualPortFolder);
    }
    // Single-port changes are applied after any whole-section paste, so they win. An empty device
    // removes the connector's key, which readPorts treats the same as an empty entry.
    for (auto it = config.portChanges.cbegin(); it != config.portChanges.cend(); ++it) {
        const QString key = SessionLists::connectorName(it.key());
        if (it.value().isEmpty())
            profile.removeKey(kPortsSection, key);
        else
            profile.writeString(kPortsSection, key, it.value());
    }
}

// "-007.250" gives whole "007" and fraction "250", which become "7" and "25", so the result is
// "-7.25". "-0.00" gives "0" without a sign, and text without digits gives "0".
QString numericText(const QString &text)
{
    const LeadingNumber number = scanLeadingNumber(text);
    const bool negative = number.negative;
    QString whole = number.whole.toString();
    QString fraction = number.fraction.toString();

    // The value, not the spelling: no leading zeros, no trailing zeros in
    // the fraction, no sign on zero.
    qsizetype significant = 0;
    // The loop stops before the last character, so "000" keeps one "0".
    while (significant < whole.size() - 1 && whole[significant] == QLatin1Char('0'))
        ++significant;
    whole = whole.mid(significant);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString result = whole;
    if (!fraction.isEmpty())
        result += QLatin1Char('.') + fraction;
    if (negative && result != QLatin1String("0"))
        result.prepend(QLatin1Char('-'));
    return result;
}

QString defaultConfigurationPath()
{
    return programFolderFile(QStringLiteral("default.vlk"));
}
