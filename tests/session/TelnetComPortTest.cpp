// The Telnet COM-PORT-OPTION codec, fed the way TCP delivers: in pieces
// that split escapes, commands and negotiations anywhere.
#include "BridgeFixture.h"

#include "session/TelnetComPort.h"

#include <gtest/gtest.h>

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int value : values)
        result.append(char(value));
    return result;
}

// Decodes one byte at a time, the worst split there is.
QByteArray decodeBytewise(TelnetComPort &codec, const QByteArray &stream)
{
    QByteArray data;
    for (const char c : stream)
        data += codec.decode(QByteArrayView(&c, 1));
    return data;
}

} // namespace

TEST(TelnetComPort, ServerDecodesSplitStreamsAndAnswersEachNegotiationOnce)
{
    TelnetComPort server(TelnetComPort::Side::Server);
    // WILL COM-PORT-OPTION, DO BINARY, DO ECHO (refused), data with a
    // doubled IAC, SET-BAUDRATE 19200 whose value holds an escaped IAC
    // byte, then WILL COM-PORT-OPTION again.
    const QByteArray baud = TelnetComPort::command(TelnetComPort::SetBaudRate, bytes({ 0, 0xff, 0x4b, 0 }));
    const QByteArray stream = bytes({ 255, 251, 44, 255, 253, 0, 255, 253, 1, 'a', 255, 255, 'b' }) + baud
        + bytes({ 255, 251, 44, 'c' });
    EXPECT_EQ(decodeBytewise(server, stream), bytes({ 'a', 0xff, 'b', 'c' }));
    EXPECT_TRUE(server.speaksTelnet());
    EXPECT_TRUE(server.takeComPortStarted());
    EXPECT_FALSE(server.takeComPortStarted());
    EXPECT_EQ(server.takeAnswers(), bytes({ 255, 253, 44, 255, 251, 0, 255, 252, 1 }));
    const QList<TelnetComPort::Command> commands = server.takeCommands();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].code, TelnetComPort::SetBaudRate);
    EXPECT_EQ(TelnetComPort::baudRateFrom(commands[0].value), 0xff4b00);
    // Data out: IAC doubled, everything else as it is.
    EXPECT_EQ(server.encodeData(bytes({ 1, 0xff, 0xff, 2 })), bytes({ 1, 0xff, 0xff, 0xff, 0xff, 2 }));

    // An endless subnegotiation holds a bounded amount, and the stream
    // goes on after it.
    server.decode(bytes({ 255, 250, 44, 1 }) + QByteArray(100000, 'x'));
    EXPECT_EQ(server.decode(bytes({ 255, 240, 'd' })), QByteArray("d"));
    EXPECT_EQ(server.takeCommands().size(), 1);
}

TEST(TelnetComPort, PeerThatDoesNotStartWithIacGetsRawBytesBothWays)
{
    TelnetComPort server(TelnetComPort::Side::Server);
    const QByteArray raw = bytes({ 'x', 255, 251, 44, 255 });
    EXPECT_EQ(server.decode(raw), raw);
    EXPECT_FALSE(server.speaksTelnet());
    EXPECT_EQ(server.encodeData(bytes({ 255 })), bytes({ 255 }));
    EXPECT_TRUE(server.takeAnswers().isEmpty());
    EXPECT_TRUE(server.takeCommands().isEmpty());
}

TEST(TelnetComPort, ClientDoesNotRepeatWhatItOpenedWith)
{
    TelnetComPort client(TelnetComPort::Side::Client);
    // The server agrees to what opening() asked for, and asks for SGA.
    client.decode(bytes({ 255, 253, 0, 255, 251, 0, 255, 253, 44, 255, 253, 3 }));
    EXPECT_EQ(client.takeAnswers(), bytes({ 255, 251, 3 }));
    EXPECT_TRUE(client.takeComPortStarted());
    EXPECT_EQ(TelnetComPort::opening(), bytes({ 255, 251, 0, 255, 253, 0, 255, 251, 44 }));
}

// A server session answers each SET-CONTROL with the state of the group the
// value is in. A pty has no modem lines, so DTR and RTS show off.
TEST_F(BridgeTest, Rfc2217ServerAnswersEachSetControlFromItsOwnGroup)
{
    using T = TelnetComPort;
    engine->record().options.Rfc2217 = 1;
    activateServer();
    auto client = connectClient();
    client->write(T::opening());
    T codec(T::Side::Client);
    const std::pair<quint8, quint8> rows[] = {
        { T::DtrOff, T::DtrOff }, { T::DtrRequest, T::DtrOff }, { T::RtsOn, T::RtsOff }, { T::BreakRequest, T::BreakOff },
    };
    for (const auto &[asked, state] : rows) {
        client->write(T::command(T::SetControl, QByteArray(1, char(asked))));
        QByteArray answer;
        ASSERT_TRUE(waitUntil([&] {
            codec.decode(client->readAll());
            for (const T::Command &command : codec.takeCommands())
                answer = command.code == T::SetControl + T::kServerOffset ? command.value : answer;
            return !answer.isEmpty();
        })) << "no answer to " << int(asked);
        EXPECT_EQ(answer, QByteArray(1, char(state))) << "asked " << int(asked);
    }
}
