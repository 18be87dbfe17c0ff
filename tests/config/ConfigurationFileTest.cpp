/*
 * Checks how a Configuration is written to and read back from an INI profile. The helpers load the
 * file, apply readConfiguration or writeConfiguration, and save it again. Because every save
 * starts from the file already there, a save keeps sections and keys that the writer does not
 * touch. The cases cover a full round trip and the order in which keys are written. They also
 * cover hand-written files with other letter case and out-of-range values, the cap on sessions
 * read, a save that skips the window geometry, the defaults of a missing file, and how timeouts
 * are turned into numeric text.
 */
#include "config/ConfigurationFile.h"
#include "config/ProgramFolder.h"
#include "support/Files.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

namespace {

const QString kGlobal = QStringLiteral("Velloca");

Configuration loadFile(const QString &path)
{
    return readConfiguration(IniProfile::load(path));
}

// The existing file is loaded first so the writer edits on top of it. This is why sections that
// are no longer written survive a save. The gtest ASSERT here returns only from this helper, and
// the calling test goes on.
void saveFile(const QString &path, const Configuration &config, bool writePlacement = true)
{
    IniProfile profile = IniProfile::load(path);
    writeConfiguration(profile, config, writePlacement);
    QString error;
    ASSERT_TRUE(profile.save(path, &error)) << qPrintable(error);
}

// Every stored field of a session, so comparisons name the field that differs.
QStringList describe(const SessionConfig &c)
{
    const SessionSettings &s = c.settings;
    const SessionOptions &o = c.options;
    QStringList fields;
    // Only values are listed, with no names. A fixed order lets a failing comparison point at the
    // field by its position: integers first, then texts.
    for (int value : { s.Connector, s.BaudRate, s.Parity, s.Databits, s.Stopbits, s.FlowControl,
                       s.BufferSize, s.BufferSerialData, s.CreateVirtualPort, s.UseUDP, s.TCPOption,
                       s.WaitForCr, o.AllowMultiConnect, o.ServerSerialOptions, o.ServerTCPOptions,
                       o.ClientOptions, o.ConnectOnVirtualOpen, o.ReopenDevice, o.Rfc2217, o.Trace, c.AutoActivate })
        fields << QString::number(value);
    fields << s.LocalIP << s.IPAddress << s.PortNumber << s.TimeoutValue << s.SessionDescription
           << s.ConnectorText << o.UserPrompt << o.UserPromptResponse << o.PasswordPrompt
           << o.PasswordPromptResponse;
    return fields;
}

// The global part of a configuration, field by field.
QStringList describe(const Configuration &c)
{
    const GlobalOptions &o = c.options;
    const MainWindowPlacement &p = c.placement;
    QStringList fields;
    // Position 0 is NumSessions, and positions 1 to 5 are left, top, width, height and window
    // state. The minimized-save case picks out exactly that range.
    for (int value : { c.NumSessions, p.left, p.top, p.width, p.height, p.windowState, o.LogErrors,
                       o.PacketSize, o.PingEnabled, o.PingFrequency, o.PingTimeout, o.LoadWithWindows, o.TraceMaxBytes })
        fields << QString::number(value);
    return fields << o.OnErrorRunApp << o.Password << o.TraceFormat;
}

// A session as a load of a section without keys gives it.
SessionConfig loadDefaults()
{
    // Designated initializers: any field not named here keeps the default member value of its
    // struct. The fields named are the ones whose loaded value differs from that or matters to the
    // comparison.
    return { .settings = { .BaudRate = 0, .Databits = 0, .PortNumber = QString() },
             .options = { .AllowMultiConnect = 1, .ConnectOnVirtualOpen = 1, .UserPrompt = QStringLiteral("Username:"),
                          .PasswordPrompt = QStringLiteral("Password:") } };
}

// Every field away from its default, the description in two scripts.
SessionConfig sampleSession(int n)
{
    // n makes sessions tell apart. For example, n = 3 gives Connector 6, UseUDP 1 and PortNumber
    // "4003", while n = 12 gives "4012". The password response holds spaces and an equals sign, so
    // the round trip proves that a value keeps everything after the first '=' of its line.
    return { .settings = { .Connector = 3 + n, .BaudRate = 12, .Parity = 2, .Databits = 3, .Stopbits = 2,
                           .FlowControl = 1, .BufferSize = 5, .BufferSerialData = 1, .CreateVirtualPort = 1,
                           .UseUDP = n % 2, .LocalIP = QStringLiteral("192.168.1.%1").arg(n),
                           .IPAddress = QStringLiteral("host%1.example").arg(n),
                           .PortNumber = QStringLiteral("40%1").arg(n, 2, 10, QLatin1Char('0')), .TCPOption = 1,
                           .WaitForCr = 1, .TimeoutValue = QStringLiteral("250"),
                           .SessionDescription = QStringLiteral("Weighbridge %1 – 計量").arg(n) },
             .options = { .AllowMultiConnect = 0, .ServerSerialOptions = 2, .ServerTCPOptions = 1,
                          .ClientOptions = 2, .ConnectOnVirtualOpen = 0, .ReopenDevice = 0, .Rfc2217 = 1,
                          .Trace = 1, .UserPrompt = QStringLiteral("login:"),
                          .UserPromptResponse = QStringLiteral("operator"), .PasswordPrompt = QStringLiteral("pass:"),
                          .PasswordPromptResponse = QStringLiteral("s3cret = yes") },
             .AutoActivate = 1 };
}

Configuration sampleConfiguration(int sessionCount)
{
    Configuration config;
    // The values run left, top, width, height and window state. This matches the order describe()
    // lists them, which the minimized case relies on when it expects "120", "240", "9000", "6000".
    config.placement = { 120, 240, 9000, 6000, 2 };
    config.options = { .OnErrorRunApp = QStringLiteral("/usr/bin/logger -t velloca"),
                       .Password = QStringLiteral("plain text"), .LogErrors = 1, .PacketSize = 512,
                       .PingEnabled = 1, .PingFrequency = 7, .PingTimeout = 12, .LoadWithWindows = 1,
                       .TraceMaxBytes = 65536, .TraceFormat = QStringLiteral("pcap") };
    for (int n = 1; n <= sessionCount; ++n)
        config.sessions.append(sampleSession(n));
    config.NumSessions = sessionCount;
    return config;
}

// Each case works on files in a temporary folder of its own.
class ConfigurationFile : public ::testing::Test
{
protected:
    // Paths lie inside the fixture's temporary folder, so every case starts with no files.
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ConfigurationFile, FullConfigurationRoundTripsAndSavingFewerSessionsKeepsTheOldSections)
{
    const QString path = this->path("round.vlk");
    // Five sessions are saved first and two afterwards. Session3 to Session5 stay in the file from
    // the first save, while NumSessions becomes 2, so a load reads only two.
    saveFile(path, sampleConfiguration(5));
    Configuration saved = sampleConfiguration(2);
    saved.sessions[0].settings.PortNumber = QStringLiteral("5001");
    saved.sessions[1].AutoActivate = 0;
    saveFile(path, saved);

    const Configuration loaded = loadFile(path);
    EXPECT_EQ(describe(loaded), describe(saved));
    ASSERT_EQ(loaded.sessions.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(describe(loaded.sessions[i]), describe(saved.sessions[i])) << "session " << i + 1;
    const IniProfile profile = IniProfile::load(path);
    // The sections left behind still hold the port numbers of the first save, "4003" to "4005".
    for (int n = 3; n <= 5; ++n) {
        EXPECT_EQ(profile.readString(QStringLiteral("Session%1").arg(n), QStringLiteral("PortNumber"), QString()),
                  QStringLiteral("40%1").arg(n, 2, 10, QLatin1Char('0')));
    }

    // A new file lists the keys in the order they were always written.
    EXPECT_EQ(profile.keys(kGlobal),
              QStringList({ "MainLeft", "MainTop", "MainWidth", "MainHeight", "NumSessions",
                            "WindowState", "OnErrorRunApp", "LogErrors", "LoadWithWindows",
                            "PingEnabled", "PingFrequency", "PingTimeout", "PacketSize",
                            "Password", "TraceMaxBytes", "TraceFormat" }));
    EXPECT_EQ(profile.keys(QStringLiteral("Session2")),
              QStringList({ "Connector", "BaudRate", "Parity", "Databits", "Stopbits",
                            "FlowControl", "BufferSize", "CreateVirtualPort", "UseUDP",
                            "BufferSerialData", "LocalIP", "IPAddress", "PortNumber", "TCPOption",
                            "AutoActivate", "WaitForCr", "TimeoutValue", "AllowMultiConnect",
                            "ServerSerialOptions", "ServerTCPOptions", "ClientOptions",
                            "ConnectOnVirtualOpen", "ReopenDevice", "Rfc2217", "Trace", "UserPrompt", "UserPromptResponse",
                            "PasswordPrompt", "PasswordPromptResponse", "SessionDescription" }));
    // The sample sets no ports and no virtual port folder, and a fresh file gets neither written.
    EXPECT_FALSE(profile.hasSection(QStringLiteral("Ports")));
    EXPECT_FALSE(profile.hasKey(kGlobal, QStringLiteral("VirtualPortFolder")));
}

TEST_F(ConfigurationFile, HandWrittenFileReadsWithAnyCaseAndMissingSectionsAndBadValuesStayBounded)
{
    const QString path = this->path("hand.vlk");
    // A lowercase section name, blanks around keys, a server choice of 5, a fractional timeout and
    // a 250-character description. The port list holds entries with a zero number, a number too
    // high, no number, no path, and a second COM5 spelled in other case.
    writeFile(path,
              "[velloca]\n"
              " numsessions = 3 \n"
              "VirtualPortFolder = /run/user/1000/ports \n"
              "[SESSION1]\n"
              " baudrate = 6 \n"
              "portnumber=4001\n"
              "TCPOption=5\n"
              "AutoActivate=2\n"
              "TimeoutValue=150.5\n"
              "SessionDescription=" + QByteArray(250, 'n') + "\n"
              "[ports]\n"
              "com5=/dev/ttyUSB0\n"
              "COM1 = /dev/serial/by-id/usb-FTDI-if00\n"
              "COM0=/dev/null\n"
              "COM257=/dev/null\n"
              "COMX=/dev/null\n"
              "COM7=\n"
              "Com5=/dev/duplicate\n");

    const Configuration config = loadFile(path);
    EXPECT_EQ(config.NumSessions, 3);
    // NumSessions is 3 but only Session1 exists, so sessions 2 and 3 come out as loadDefaults()
    // gives them.
    ASSERT_EQ(config.sessions.size(), 3);
    const SessionSettings &first = config.sessions[0].settings;
    EXPECT_EQ(first.BaudRate, 6);
    EXPECT_EQ(first.PortNumber, QStringLiteral("4001"));
    EXPECT_EQ(first.TCPOption, 1) << "any non-zero value is the server";
    EXPECT_EQ(config.sessions[0].AutoActivate, 2) << "passed on; only 1 activates";
    // The timeout is read only up to its fraction: "150.5" becomes "150".
    EXPECT_EQ(first.TimeoutValue, QStringLiteral("150"));
    // The 250-character description is cut to 199 characters.
    EXPECT_EQ(first.SessionDescription, QString(199, QLatin1Char('n')));
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(describe(config.sessions[i]), describe(loadDefaults())) << "session " << i + 1;

    EXPECT_EQ(config.devices.virtualPortFolder, QStringLiteral("/run/user/1000/ports"));
    const QHash<int, QString> ports { { 5, QStringLiteral("/dev/ttyUSB0") },
                                      { 1, QStringLiteral("/dev/serial/by-id/usb-FTDI-if00") } };
    // Only COM5 and COM1 remain, and COM5 keeps the first of its two entries. COM0, COM257, COMX
    // and the empty COM7 are dropped.
    EXPECT_EQ(config.ports, ports);

    // A save keeps what it does not write, the server choice is saved as
    // "1", and a timeout as its numeric value, fraction kept.
    Configuration changed = config;
    changed.sessions.resize(1);
    // The leading blank, the trailing zero and the letters after the number are dropped on save,
    // so the file gets "150.5".
    changed.sessions[0].settings.TimeoutValue = QStringLiteral(" 150.50xyz");
    saveFile(path, changed);
    const IniProfile profile = IniProfile::load(path);
    EXPECT_EQ(profile.readString(QStringLiteral("Session1"), QStringLiteral("TCPOption"), QString()),
              QStringLiteral("1"));
    EXPECT_EQ(profile.readString(QStringLiteral("Session1"), QStringLiteral("TimeoutValue"), QString()),
              QStringLiteral("150.5"));
    // The folder and the port list survive the save because writeConfiguration leaves them alone
    // and saveFile starts from the file.
    EXPECT_EQ(loadFile(path).devices.virtualPortFolder, QStringLiteral("/run/user/1000/ports"));
    EXPECT_EQ(loadFile(path).ports, ports);

    // Bad values stay bounded.
    const QString bad = this->path("bad.vlk");

    writeFile(bad, "[Velloca]\nNumSessions=-1\n[Session1]\nBaudRate=3\n");
    // A negative count is read as it stands, but it produces no sessions.
    EXPECT_EQ(loadFile(bad).NumSessions, -1);
    EXPECT_TRUE(loadFile(bad).sessions.isEmpty());

    writeFile(bad, "[Velloca]\nNumSessions=2147483647\nPacketSize=70000\n"
                   "[Session1]\nPortNumber=99999\nBaudRate=1099511627776\nConnector=-1\n");
    // The timer covers both the clamped load and the ten-thousand-section round, with the bound
    // checked at the end of the case.
    QElapsedTimer timer;
    timer.start();
    Configuration bounded = loadFile(bad);
    EXPECT_EQ(bounded.NumSessions, INT_MAX);
    // NumSessions is clamped to INT_MAX, but only kMaxSessionsRead sessions are built.
    ASSERT_EQ(bounded.sessions.size(), kMaxSessionsRead);
    EXPECT_EQ(bounded.sessions[0].settings.PortNumber, QStringLiteral("99999"));
    EXPECT_EQ(bounded.sessions[0].settings.BaudRate, INT_MAX) << "2^40 is clamped, not wrapped";
    EXPECT_EQ(bounded.sessions[0].settings.Connector, -1);
    // 70000 lies outside 1 to 10000, so PacketSize falls back to its default of 2000. The
    // missing-file case shows the same 2000.
    EXPECT_EQ(bounded.options.PacketSize, 2000) << "the options dialog allows 1 to 10000";

    // Ten thousand real sections: read up to the cap, the rest kept and
    // numbered on behind the open sessions when one of those is closed.
    QByteArray many = "[Velloca]\r\nNumSessions=10000\r\n";
    for (int n = 1; n <= 10000; ++n)
        many += "[Session" + QByteArray::number(n) + "]\r\nPortNumber=" + QByteArray::number(n) + "\r\n";
    writeFile(bad, many);
    bounded = loadFile(bad);
    ASSERT_EQ(bounded.sessions.size(), kMaxSessionsRead);
    EXPECT_EQ(bounded.sessions.last().settings.PortNumber, QString::number(kMaxSessionsRead));
    // Closing the first session and saving writes the remaining open sessions from Session1
    // onwards. The sections past the cap move down one place behind them.
    bounded.sessions.removeFirst();
    saveFile(bad, bounded);
    const IniProfile saved = IniProfile::load(bad);
    EXPECT_EQ(saved.readInt(kGlobal, QStringLiteral("NumSessions"), 0), 9999);
    auto port = [&](int session) {
        return saved.readString(QStringLiteral("Session%1").arg(session), QStringLiteral("PortNumber"), QString());
    };
    // Session1 now holds the old Session2 and Session9999 the old Session10000, so every section
    // moved by one and NumSessions reads 9999.
    EXPECT_EQ(port(1), QStringLiteral("2"));
    EXPECT_EQ(port(256), QStringLiteral("257"));
    EXPECT_EQ(port(9999), QStringLiteral("10000"));
    EXPECT_LT(timer.elapsed(), 30000);
}

TEST_F(ConfigurationFile, MinimizedSaveKeepsGeometryAndWritesWindowStateAndAMissingFileGivesLoadDefaults)
{
    const QString path = this->path("min.vlk");
    saveFile(path, sampleConfiguration(1));

    Configuration minimized = sampleConfiguration(1);
    minimized.placement = { -32000, -32000, 160, 30, 1 };
    // With writePlacement false, this save leaves the file's left, top, width and height as the
    // first save wrote them. Only the window state 1 replaces the earlier 2.
    saveFile(path, minimized, false);

    EXPECT_EQ(describe(loadFile(path)).mid(1, 5), QStringList({ "120", "240", "9000", "6000", "1" }));

    const QString fresh = this->path("fresh.vlk");
    const Configuration absent = loadFile(fresh);
    // The defaults of a missing file, in describe() order: 0 sessions, a 1000/1000 position and
    // 7000 by 7000 size, PacketSize 2000, PingFrequency 3, PingTimeout 9, TraceMaxBytes 10485760
    // and trace format "text".
    EXPECT_EQ(describe(absent), QStringList({ "0", "1000", "1000", "7000", "7000", "0", "0", "2000", "0", "3", "9",
                                              "0", "10485760", "", "", "text" }));
    EXPECT_TRUE(absent.sessions.isEmpty());

    // Into a new file nothing is written for the geometry, so a load gives defaults.
    saveFile(fresh, minimized, false);
    // A new file has no geometry to keep and writePlacement is false, so no MainLeft is written.
    // Width therefore loads as the default 7000.
    EXPECT_FALSE(IniProfile::load(fresh).hasKey(kGlobal, QStringLiteral("MainLeft")));
    EXPECT_EQ(loadFile(fresh).placement.width, 7000);
}

TEST_F(ConfigurationFile, TimeoutValueIsSavedAsItsNumericValue)
{
    // Each pair maps input text to saved text. The leading number is kept with its sign and
    // fraction, and zeros that change nothing are dropped. Text without a number, and empty text,
    // give "0". A comma is not a decimal point, so "1,5" stops at "1".
    const std::pair<const char *, const char *> cases[] = {
        { "150", "150" }, { "abc", "0" }, { "200xyz", "200" }, { "150.5", "150.5" },
        { "  42 ms", "42" }, { "-5", "-5" }, { "+7", "7" }, { "007", "7" }, { "1.500", "1.5" },
        { "3.", "3" }, { ".25", "0.25" }, { "-0", "0" }, { "", "0" }, { "1,5", "1" },
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(numericText(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}
