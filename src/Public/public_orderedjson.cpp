/*
 * Keeps a JSON object's members in a vector in insertion order, each member holding either a plain
 * QJsonValue or one nested OrderedJson. Lookups scan the vector linearly. to_object converts
 * recursively into Qt's key-sorted object. to_json writes compact text in insertion order, using
 * Qt's own spelling for every key and value.
 */
#include "public_orderedjson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// Qt's own spelling of one value (escapes, number format), taken from a
// one-element array.
QByteArray value_text(const QJsonValue& value)
{
    // The string "x" becomes ["x"], which is five bytes, and mid(1, 3) keeps "x" together with its
    // quotes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}
} // namespace

const OrderedJson::Member* OrderedJson::find(const QString& key) const
{
    for (const Member& member : m_vecMembers) {
        if (member.key == key)
            return &member;
    }
    return nullptr;
}

OrderedJson::Member& OrderedJson::slot(const QString& key)
{
    for (Member& member : m_vecMembers) {
        if (member.key == key)
            return member;
    }
    // A new key is appended at the end, so each key keeps the place of its first insertion.
    m_vecMembers.push_back(Member{key, QJsonValue(), {}});
    return m_vecMembers.back();
}

OrderedJson& OrderedJson::insert(const QString& key, const QJsonValue& value)
{
    Member& member = slot(key);
    member.value = value;
    // Clearing nested lets a plain value replace an earlier object stored under the same key.
    member.nested.clear();
    return *this;
}

OrderedJson& OrderedJson::insert(const QString& key, const OrderedJson& object)
{
    // Copied first: object may be a member of this one.
    std::vector<OrderedJson> nested{object};
    Member& member = slot(key);
    member.value = QJsonValue();
    member.nested = std::move(nested);
    return *this;
}

QStringList OrderedJson::keys() const
{
    QStringList keys;
    for (const Member& member : m_vecMembers)
        keys.append(member.key);
    return keys;
}

bool OrderedJson::contains(const QString& key) const
{
    return find(key) != nullptr;
}

QJsonValue OrderedJson::value(const QString& key) const
{
    const Member* member = find(key);
    if (!member)
        return QJsonValue(QJsonValue::Undefined);
    // A nested object takes precedence over value, which the object overload of insert resets.
    return member->nested.empty() ? member->value : QJsonValue(member->nested.front().to_object());
}

OrderedJson OrderedJson::object(const QString& key) const
{
    const Member* member = find(key);
    return member && !member->nested.empty() ? member->nested.front() : OrderedJson();
}

QJsonObject OrderedJson::to_object() const
{
    QJsonObject object;
    for (const Member& member : m_vecMembers)
        object.insert(member.key, member.nested.empty() ? member.value : member.nested.front().to_object());
    return object;
}

QByteArray OrderedJson::to_json() const
{
    QByteArray text("{");
    for (const Member& member : m_vecMembers) {
        // A size above 1 means a member has already been written, so a comma goes before every
        // member except the first.
        if (text.size() > 1)
            text.append(',');
        text.append(value_text(member.key));
        text.append(':');
        // Nested objects recurse and keep their own insertion order.
        text.append(member.nested.empty() ? value_text(member.value) : member.nested.front().to_json());
    }
    text.append('}');
    return text;
}
