/*
 * Holds the endpoint table as one JSON object. load() reads the built-in resource and lays an
 * optional file's entries over it; resolve() and ruleForKey() then turn an entry plus an optional
 * selector value into a Rule. For an entry with a selector, the variant for that value is picked,
 * falling back to "*", and its fields replace the entry's own before the Rule is filled. expand()
 * is static and independent of the table: it fills ${NAME} placeholders throughout any JSON value.
 */
#include "endpointtable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Renders a JSON scalar as selector text: numbers use up to 15 significant digits, so 3 becomes
// "3" and 2.5 becomes "2.5"; null, arrays and objects give an empty string.
QString valueText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

} // namespace

bool EndpointTable::load(const QString& extraFile, QString* error)
{
    if (!readObject(QStringLiteral(":/camsim/endpoints.json"), &m_entries, error))
        return false;
    if (extraFile.isEmpty())
        return true;
    QJsonObject extra;
    if (!readObject(extraFile, &extra, error))
        return false;
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it) {
        if (!it.value().isObject()) {
            *error = QStringLiteral("%1: entry \"%2\" is not an object").arg(extraFile, it.key());
            return false;
        }
        // An extra entry replaces a built-in entry of the same name wholesale, not field by field;
        // if a later entry is not an object, the entries merged before it stay in m_entries.
        m_entries.insert(it.key(), it.value());
    }
    return true;
}

QString EndpointTable::selectorValue(const QString& endpoint, const QJsonObject& envelope) const
{
    const QString selector = m_entries.value(endpoint).toObject().value(QLatin1String("selector")).toString();
    if (selector.isEmpty())
        return QString();
    // "@Type" reads the envelope's top-level Type; any other selector names a field inside Data,
    // and a missing field gives an empty value.
    if (selector == QLatin1String("@Type"))
        return valueText(envelope.value(QLatin1String("Type")));
    return valueText(envelope.value(QLatin1String("Data")).toObject().value(selector));
}

EndpointTable::Rule EndpointTable::resolve(const QString& endpoint, const QJsonObject& envelope) const
{
    const bool bySelector = m_entries.value(endpoint).toObject().contains(QLatin1String("selector"));
    return build(endpoint, bySelector ? selectorValue(endpoint, envelope) : QString(), bySelector);
}

EndpointTable::Rule EndpointTable::ruleForKey(const QString& dataKey) const
{
    // Only the first slash splits the key, so "Cfg/a/b" gives endpoint "Cfg" and selector value
    // "a/b".
    const int slash = dataKey.indexOf(QLatin1Char('/'));
    const QString endpoint = slash < 0 ? dataKey : dataKey.left(slash);
    const bool bySelector = m_entries.value(endpoint).toObject().contains(QLatin1String("selector"));
    // A key without a selector value names no variant of an entry that has a selector.
    if (bySelector != (slash >= 0))
        return Rule{};
    return build(endpoint, slash < 0 ? QString() : dataKey.mid(slash + 1), bySelector);
}

EndpointTable::Rule EndpointTable::build(const QString& endpoint, const QString& selectorValue, bool bySelector) const
{
    Rule rule;
    rule.dataKey = endpoint;
    const QJsonValue found = m_entries.value(endpoint);
    // An unknown endpoint gives known false, dataKey set to the endpoint name, and the default
    // variant true.
    if (!found.isObject())
        return rule;
    rule.known = true;

    QJsonObject entry = found.toObject();
    if (bySelector) {
        rule.selectorValue = selectorValue;
        // An empty selector value still produces a key with a trailing slash, such as "Cfg/".
        rule.dataKey = endpoint + QLatin1Char('/') + rule.selectorValue;
        const QJsonObject variants = entry.value(QLatin1String("variants")).toObject();
        QJsonValue variant = variants.value(rule.selectorValue);
        if (!variant.isObject())
            variant = variants.value(QLatin1String("*"));
        // This is false when neither the value nor "*" has a variant; the entry's own fields are
        // then used unchanged.
        rule.variant = variant.isObject();
        // A variant's fields replace the entry's.
        const QJsonObject fields = variant.toObject();
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
            entry.insert(it.key(), it.value());
    }
    rule.action = entry.value(QLatin1String("action")).toString();
    // Non-numeric items become 0 through toInt.
    for (const QJsonValue& type : entry.value(QLatin1String("write")).toArray())
        rule.writeTypes.append(type.toInt());
    rule.hasData = entry.value(QLatin1String("data")).isObject();
    rule.data = entry.value(QLatin1String("data")).toObject();
    rule.nest = entry.value(QLatin1String("nest")).toString();
    rule.feeds = entry.value(QLatin1String("feeds")).toArray();
    rule.busyReply = entry.value(QLatin1String("busyReply")).toObject();
    return rule;
}

QJsonValue EndpointTable::expand(const QJsonValue& value, const QHash<QString, QString>& variables)
{
    if (value.isString()) {
        const QString text = value.toString();
        // "${int:NAME}" alone stands for a number, e.g. a port the station reads as an integer.
        static const QString intPrefix = QStringLiteral("${int:");
        // For example, "${int:PORT}" with PORT "8080" gives the number 8080, while a missing or
        // non-integer PORT returns the string unchanged; "${int:A}-${B}" has two closing braces
        // and takes the text path instead.
        if (text.startsWith(intPrefix) && text.endsWith(QLatin1Char('}')) && text.count(QLatin1Char('}')) == 1) {
            const QString name = text.mid(intPrefix.size(), text.size() - intPrefix.size() - 1);
            bool ok = false;
            const qint64 number = variables.value(name).toLongLong(&ok, 10);
            return ok ? QJsonValue(double(number)) : QJsonValue(text);
        }
        QString out;
        int from = 0;
        // Bounded: each pass consumes at least the "${" it found.
        while (from < text.size()) {
            const int open = text.indexOf(QLatin1String("${"), from);
            const int close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open + 2);
            // A "${" with no later "}" ends the scan, and the rest of the text, that "${"
            // included, is copied literally after the loop.
            if (close < 0)
                break;
            out += text.midRef(from, open - from);
            const QString name = text.mid(open + 2, close - open - 2);
            // Unknown names stay visible, so a typo in the table shows in the reply.
            out += variables.contains(name) ? variables.value(name) : text.mid(open, close - open + 1);
            from = close + 1;
        }
        out += text.midRef(from);
        return out;
    }
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& item : value.toArray())
            array.append(expand(item, variables));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = expand(it.value(), variables);
        return object;
    }
    return value;
}

bool EndpointTable::readObject(const QString& path, QJsonObject* object, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // An empty or malformed file, or one whose top level is an array, fails here.
    if (!document.isObject()) {
        *error = QStringLiteral("%1: not a JSON object (%2 at offset %3)")
                     .arg(path, parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    *object = document.object();
    return true;
}
