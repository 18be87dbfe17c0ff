#pragma once

#include <QString>

// What a session's two status lines say, as state. The lines' texts are
// made from it by text() alone, so every text a window, the error log or a
// script sees comes from one place.
namespace SessionStatus {

enum Line { ComLine = 0, NetworkLine = 1 };

enum class State {
    Idle,             // the caption alone: "COM Status:"
    Open,
    Connecting,
    Listening,
    Connected,        // detail: "(n)" clients on a server
    Closed,
    Failed,           // "… Error - <detail>"
    ErrorReported,    // a socket error event: "TCP/IP Status: Error"
    Broken,           // the side broke while running: "… Error - <detail>"
    InvalidAddress,
    InvalidPort,
    PortNotAvailable, // detail: "(reason)"
    VirtualCreated,   // detail: the port's name
    VirtualNotCreated,
    VirtualClosed,
    VirtualNotClosed,
    WaitingForDevice,  // detail: "(path)" of the absent device
    WaitingForAddress, // detail: the local address the session waits for
    Rfc2217NeedsTcp,   // RFC 2217 asked for on a UDP session
};

// The line's text; a non-empty detail follows the state's words.
QString text(Line line, State state, const QString &detail = {});

} // namespace SessionStatus
