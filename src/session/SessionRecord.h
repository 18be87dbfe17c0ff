#pragma once

#include "config/SessionOptions.h"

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

inline SessionOptions newSessionOptions()
{
    SessionOptions options;
    options.AllowMultiConnect = 1;
    options.ConnectOnVirtualOpen = 1;
    return options;
}

// Run-time state of one session, alive as long as the session.
struct SessionRecord
{
    bool UseUDP = false;
    SessionRole runningRole = SessionRole::Client; // fixed at activation
    // The routing, device, trace and login options the I/O and login
    // dialogs edit; a new session allows several clients and connects on
    // the virtual port's opening.
    SessionOptions options = newSessionOptions();
    int ComPortNumber = 0;
    QString LocalIPAddress;
    int MaxSocketIndex = 0;
    int ClientCount = 0;
    int PingTicks = 0;
    int FlushTicks = 0;
};
