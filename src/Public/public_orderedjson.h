#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <vector>

// A JSON object that keeps its members in the order they were inserted.
// QJsonObject sorts its keys, and so does the command transport, which sends
// to_object(): the camera looks members up by name. The order is kept for the
// texts the tool writes itself (logs, the command line) and for the tests that
// hold the commands to their documented layout.
class OrderedJson
{
public:
    // A key that is already present keeps its place and takes the new value.
    OrderedJson& insert(const QString& key, const QJsonValue& value);
    OrderedJson& insert(const QString& key, const OrderedJson& object);

    bool isEmpty() const { return m_vecMembers.empty(); }
    QStringList keys() const;
    bool contains(const QString& key) const;
    // Nested ordered objects come back as plain objects; undefined when absent.
    QJsonValue value(const QString& key) const;
    // The nested ordered object under key; empty when absent or not an object.
    OrderedJson object(const QString& key) const;

    QJsonObject to_object() const;
    // Compact JSON text, members in insertion order.
    QByteArray to_json() const;

private:
    struct Member
    {
        QString key;
        QJsonValue value;
        std::vector<OrderedJson> nested; // one element when the value is an ordered object
    };
    const Member* find(const QString& key) const;
    Member& slot(const QString& key);

    std::vector<Member> m_vecMembers;
};
