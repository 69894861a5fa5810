#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

// What a camera answers on each endpoint: a data table (the built-in
// endpoints.json resource, optionally extended by a file) read once at start
// and then only looked up, from any connection thread.
//
// An entry: {"action": NAME, "read": [TYPES], "write": [TYPES], "data": {...},
//            "selector": "TestType" | "@Type", "variants": {"VALUE": {entry fields}, "*": {...}},
//            "nest": KEY, "feeds": [{"from": PATH, "to": DATAKEY, "at": PATH}, ...],
//            "busyReply": {...}}
// A request whose "Type" is listed in "write" stores its "Data"; any other
// request is answered with the current data (stored, else the table's, with
// ${NAME} placeholders filled in per camera). A write is laid over the current
// data key by key, objects inside it member by member, so a partial object
// changes only what it names.
//
// "nest": the group keeps its fields under "Data".KEY; a write's top-level
// fields and the members of its own KEY object all go there.
// "feeds": a write also changes other groups: the object at PATH ("A.B") in the
// written "Data" is laid over group DATAKEY ("ENDPOINT" or "ENDPOINT/SELECTOR")
// at PATH there ("" for its top level), on the request's channel.
// "busyReply": the whole reply of a state query while a job the camera runs
// (the "calibration" action) is still going.
class EndpointTable
{
public:
    struct Rule
    {
        bool known = false;    // the endpoint is in the table
        bool variant = true;   // the selector value has a variant (or the entry has no selector)
        QString selectorValue; // as text; empty without a selector
        QString dataKey;       // "ENDPOINT" or "ENDPOINT/SELECTORVALUE": where its data is kept
        QString action;        // empty for plain read/write endpoints
        QVector<int> writeTypes;
        bool hasData = false;
        QJsonObject data; // before placeholder expansion
        QString nest;
        QJsonArray feeds;
        QJsonObject busyReply;
    };

    bool load(const QString& extraFile, QString* error);

    Rule resolve(const QString& endpoint, const QJsonObject& envelope) const;
    // The selector value of a request, for fault matching and logs.
    QString selectorValue(const QString& endpoint, const QJsonObject& envelope) const;
    // The rule of a data key as resolve() names it: "ENDPOINT" or "ENDPOINT/SELECTORVALUE".
    Rule ruleForKey(const QString& dataKey) const;

    // Replaces every "${NAME}" inside the strings of value; a string that is just
    // "${int:NAME}" becomes the variable's value as a JSON number.
    static QJsonValue expand(const QJsonValue& value, const QHash<QString, QString>& variables);

private:
    Rule build(const QString& endpoint, const QString& selectorValue, bool bySelector) const;
    static bool readObject(const QString& path, QJsonObject* object, QString* error);

    QJsonObject m_entries;
};
