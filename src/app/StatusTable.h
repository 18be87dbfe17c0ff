#pragma once

#include <QByteArray>

class QTextStream;

// The JSON that [LIST] (an array) or [STATUS] (one object) answers, as a
// table for people: one row per session, and for a single session its
// status lines, device and clients below. False when the data is neither.
bool printStatusTable(const QByteArray &json, QTextStream &out);
