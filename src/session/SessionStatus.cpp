/*
 * Turns a status line and a state into the line's text, built from resource strings looked up by
 * number, with an optional detail appended. The caption depends on the line; most states add their
 * own words after it, while the broken and virtual-port states use whole texts of their own.
 */
#include "SessionStatus.h"

#include "localisation/ResourceStrings.h"

namespace SessionStatus {

namespace {

// Resource number of the words that follow the caption; 0 for the states that text() handles in
// cases of its own, which never reach this switch.
int wordsId(State state)
{
    switch (state) {
    case State::Open: return 5096;
    case State::Connecting: return 5097;
    case State::Listening: return 5098;
    case State::Connected: return 5109;
    case State::Closed: return 5100;
    case State::Failed: return 5099;
    case State::ErrorReported: return 5103;
    case State::InvalidAddress: return 5088;
    case State::InvalidPort: return 5089;
    case State::PortNotAvailable: return 5095;
    case State::WaitingForDevice: return 5301;
    case State::WaitingForAddress: return 5310;
    case State::Rfc2217NeedsTcp: return 5321;
    default: return 0;
    }
}

QString joined(const QString &words, const QString &detail)
{
    // The blank goes in only before a non-empty detail, so a state without a detail ends in its
    // own words.
    return detail.isEmpty() ? words : words + u' ' + detail;
}

} // namespace

QString text(Line line, State state, const QString &detail)
{
    const QString caption = LoadResString(line == ComLine ? 5090 : 5091);
    switch (state) {
    case State::Idle:
        return caption;
    case State::Broken:
        // "COM Status: Error - " already ends in its blank.
        return LoadResString(line == ComLine ? 5082 : 5083) + detail;
    case State::VirtualCreated:
        // A created virtual port puts its detail, the port's name, between two texts.
        return LoadResString(5093) + u' ' + detail + u' ' + LoadResString(5094);
    case State::VirtualNotCreated:
        return joined(LoadResString(5092), detail);
    case State::VirtualClosed:
        // Both closed states ignore the line and the detail.
        return LoadResString(5085);
    case State::VirtualNotClosed:
        return LoadResString(5084);
    default:
        return joined(caption + u' ' + LoadResString(wordsId(state)), detail);
    }
}

} // namespace SessionStatus
