#pragma once

#include <QString>

// Whether a session connects out (client) or listens (server).
enum class SessionRole { Client, Server };

// Which clients of a server session a direction serves: all of them, none
// (the data is dropped on purpose), or only the first connected one.
enum class ClientRouting { AllClients = 0, Ignore = 1, FirstClient = 2 };
// What a client session carries: both ways, or one direction dropped.
enum class ClientDirection { BothWays = 0, NoSerialOutput = 1, NoNetworkOutput = 2 };

// The stored number of a routing option as its meaning; a number no option
// has means the first option, as it always did.
template <typename Option>
Option routingOption(int stored)
{
    return stored == 1 || stored == 2 ? Option(stored) : Option(0);
}

// Run-time state of one session, alive as long as the session.
struct SessionRecord
{
    bool UseUDP = false;
    SessionRole runningRole = SessionRole::Client; // fixed at activation
    QString UserPrompt;
    QString UserPromptResponse;
    QString PasswordPrompt;
    QString PasswordPromptResponse;
    int AllowMultiConnect = 1;
    int ServerSerialOptions = 0; // ClientRouting of serial data
    int ServerTCPOptions = 0;    // ClientRouting of network data
    int ClientOptions = 0;       // ClientDirection
    int ConnectOnVirtualOpen = 1;
    int ReopenDevice = 1; // 1: wait for an absent serial device and reopen it
    int Rfc2217 = 0;      // 1: line control travels with the data (RFC 2217)
    int Trace = 0;        // 1: blocks and events go to the session's trace file
    int ComPortNumber = 0;
    QString LocalIPAddress;
    int MaxSocketIndex = 0;
    int ClientCount = 0;
    int PingTicks = 0;
    int FlushTicks = 0;
};

// The session record, the transfer values and a saved configuration name
// the twelve routing, device, trace and login options alike.
template <typename From, typename To>
void copySessionOptions(const From &from, To &to)
{
    to.AllowMultiConnect = from.AllowMultiConnect;
    to.ServerSerialOptions = from.ServerSerialOptions;
    to.ServerTCPOptions = from.ServerTCPOptions;
    to.ClientOptions = from.ClientOptions;
    to.ConnectOnVirtualOpen = from.ConnectOnVirtualOpen;
    to.ReopenDevice = from.ReopenDevice;
    to.Rfc2217 = from.Rfc2217;
    to.Trace = from.Trace;
    to.UserPrompt = from.UserPrompt;
    to.UserPromptResponse = from.UserPromptResponse;
    to.PasswordPrompt = from.PasswordPrompt;
    to.PasswordPromptResponse = from.PasswordPromptResponse;
}
