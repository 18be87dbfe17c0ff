/*
 * Formats the session JSON of the command channel as an aligned text table. printStatusTable
 * collects a heading row and one row per session from kColumns, and printRows pads the columns.
 * For a single session object, printDetails adds its status lines, device, start time and clients.
 */
#include "StatusTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

namespace {

struct Column
{
    const char *heading;
    const char *key;
};

// The order here is the column order; each heading sits over the JSON key beside it.
constexpr Column kColumns[] = {
    { "SESSION", "session" },   { "TOPIC", "topic" },
    { "STATE", "state" },       { "ROLE", "role" },
    { "PROTOCOL", "protocol" }, { "CLIENTS", "clients" },
    { "SERIAL>NET", "serial_to_network_bytes" },
    { "NET>SERIAL", "network_to_serial_bytes" },
    { "DISCARDED", "discarded_bytes" },
    { "DESCRIPTION", "description" },
};

QString cellText(const QJsonObject &session, const char *key)
{
    const QJsonValue value = session.value(QLatin1String(key));
    // Arrays show their length, so a session's clients list becomes its client count, and numbers
    // show as integers. Strings show as they are; other values such as null, bool or object show
    // as empty text.
    if (value.isArray())
        return QString::number(value.toArray().size());
    if (value.isDouble())
        return QString::number(value.toInteger());
    return value.toString();
}

void printRows(const QList<QStringList> &rows, QTextStream &out)
{
    QList<qsizetype> widths;
    for (const QStringList &row : rows) {
        widths.resize(qMax(widths.size(), row.size()));
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = qMax(widths[i], row[i].size());
    }
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row[i].leftJustified(widths[i] + 2) : row[i];
        out << line.trimmed() << '\n';
    }
}

void printDetails(const QJsonObject &session, QTextStream &out)
{
    out << '\n' << session.value(QLatin1String("com_status")).toString() << '\n'
        << session.value(QLatin1String("tcp_status")).toString() << '\n';
    const QString device = session.value(QLatin1String("device")).toString();
    if (!device.isEmpty())
        out << "device: " << device << '\n';
    const QString since = session.value(QLatin1String("since")).toString();
    if (!since.isEmpty())
        out << "active since: " << since << '\n';
    const QJsonArray clients = session.value(QLatin1String("clients")).toArray();
    for (const QJsonValue &client : clients) {
        const QJsonObject peer = client.toObject();
        out << "client: " << peer.value(QLatin1String("address")).toString() << ':'
            << peer.value(QLatin1String("port")).toInteger() << " since "
            << peer.value(QLatin1String("since")).toString() << '\n';
    }
}

} // namespace

bool printStatusTable(const QByteArray &json, QTextStream &out)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // array() gives an empty array for an object document, which then gets the object as its only
    // row. Text that is not valid JSON is neither kind and gives false.
    QJsonArray sessions = document.array();
    if (document.isObject())
        sessions.append(document.object());
    else if (!document.isArray())
        return false;
    QList<QStringList> rows { {} };
    for (const Column &column : kColumns)
        rows.first() << QLatin1String(column.heading);
    for (const QJsonValue &value : std::as_const(sessions)) {
        QStringList row;
        for (const Column &column : kColumns)
            row << cellText(value.toObject(), column.key);
        rows << row;
    }
    printRows(rows, out);
    if (document.isObject())
        printDetails(document.object(), out);
    return true;
}
