#pragma once

#include "SessionEngine.h"

#include <QJsonObject>
#include <QString>

// A session's state as other programs read it ([STATUS] and [LIST] on the
// command channel): settings that identify it, its run state, its status
// lines, its clients and its byte counters.

// The name of a run state: "inactive", "active", ...
QString activityName(SessionEngine::Activity activity);

// One JSON object for session number `number`; virtual ports are links in
// virtualPortFolder.
QJsonObject sessionStatus(const SessionEngine &session, int number, const QString &virtualPortFolder);
