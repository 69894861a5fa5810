/*
 * Parses, matches and prints the fault specifications of HttpFault. parse works from the end
 * inwards: it cuts off a "#COUNT" suffix, splits the rest on ':' into head, kind and optional
 * value, splits the head into endpoint and selector, and checks each value against its kind's
 * range. It writes *fault only once every part is valid, so a failed parse leaves the caller's
 * fault unchanged. matches decides whether a fault applies to one request, and text renders a
 * fault for display.
 */
#include "httpfault.h"

#include <QStringList>

namespace {

constexpr int kMaxHoldSeconds = 60;

// Base-10 parse with an inclusive range check. On failure *value is left untouched, which the hold
// branch relies on to keep its default. An empty or null text fails, so a missing required value
// is rejected.
bool toInt(const QString& text, int low, int high, int* value)
{
    bool ok = false;
    const int parsed = text.toInt(&ok, 10);
    if (!ok || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

} // namespace

bool HttpFault::matches(const QString& requestEndpoint, const QString& requestSelector) const
{
    // Both the endpoint and the selector must match. For example, "frmProductTest/Horn" hits only
    // that endpoint with selector Horn, while "frmProductTest" hits it with any selector.
    if (endpoint != QLatin1String("*") && endpoint != requestEndpoint)
        return false;
    return selector.isEmpty() || selector == requestSelector;
}

QString HttpFault::text() const
{
    QString out = endpoint;
    if (!selector.isEmpty())
        out += QLatin1Char('/') + selector;
    out += QLatin1Char(':') + kindName(kind);
    // Only these three kinds print their value. The other kinds print none.
    if (kind == Kind::Result || kind == Kind::Status || kind == Kind::Hold)
        out += QLatin1Char(':') + QString::number(value);
    // The default count of -1 (every request) prints no '#' suffix.
    if (count >= 0)
        out += QLatin1Char('#') + QString::number(count);
    return out;
}

bool HttpFault::parse(const QString& text, HttpFault* fault, QString* error)
{
    HttpFault parsed;
    QString rest = text.trimmed();
    // The last '#' starts the count, so "*:status:500#2" gives count 2 and leaves "*:status:500".
    // "#0" is rejected because counts run from 1 to 1000000.
    const int hash = rest.lastIndexOf(QLatin1Char('#'));
    if (hash >= 0) {
        if (!toInt(rest.mid(hash + 1), 1, 1000000, &parsed.count)) {
            *error = QStringLiteral("bad count in fault '%1'").arg(text);
            return false;
        }
        rest.truncate(hash);
    }
    const QStringList parts = rest.split(QLatin1Char(':'));
    // More than three parts is rejected, so a value cannot itself contain ':'.
    if (parts.size() < 2 || parts.size() > 3 || parts.at(0).isEmpty()) {
        *error = QStringLiteral("fault '%1' is not ENDPOINT[/SELECTOR]:KIND[:VALUE][#COUNT]").arg(text);
        return false;
    }
    const int slash = parts.at(0).indexOf(QLatin1Char('/'));
    parsed.endpoint = slash < 0 ? parts.at(0) : parts.at(0).left(slash);
    // Only the first '/' splits the head. "name/" is rejected below because its selector is empty.
    parsed.selector = slash < 0 ? QString() : parts.at(0).mid(slash + 1);
    if (parsed.endpoint.isEmpty() || (slash >= 0 && parsed.selector.isEmpty())) {
        *error = QStringLiteral("fault '%1' names no endpoint").arg(text);
        return false;
    }

    // Kind names compare without case. The error message quotes the kind as written.
    const QString kind = parts.at(1).toLower();
    const QString value = parts.size() == 3 ? parts.at(2) : QString();
    bool valueOk = true;
    if (kind == QLatin1String("result")) {
        parsed.kind = Kind::Result;
        valueOk = toInt(value, INT32_MIN, INT32_MAX, &parsed.value);
    } else if (kind == QLatin1String("status")) {
        parsed.kind = Kind::Status;
        valueOk = toInt(value, 100, 599, &parsed.value);
    } else if (kind == QLatin1String("hold")) {
        parsed.kind = Kind::Hold;
        // The default is set before toInt, so "hold" alone holds for 60 s. "hold:" fails: split
        // gives an empty but non-null value, and toInt rejects it.
        parsed.value = kMaxHoldSeconds;
        valueOk = value.isNull() || toInt(value, 1, kMaxHoldSeconds, &parsed.value);
    } else if (kind == QLatin1String("nojson")) {
        parsed.kind = Kind::NoJson;
        // Kinds without a value accept only a missing value. A trailing ':' leaves an empty,
        // non-null value, which is rejected.
        valueOk = value.isNull();
    } else if (kind == QLatin1String("delay")) {
        parsed.kind = Kind::Delay;
        // Milliseconds, up to 60000.
        valueOk = toInt(value, 1, kMaxHoldSeconds * 1000, &parsed.value);
    } else if (kind == QLatin1String("drop-tokens")) {
        parsed.kind = Kind::DropTokens;
        valueOk = value.isNull();
    } else {
        *error = QStringLiteral("unknown fault kind '%1' (result, status, hold, delay, nojson, drop-tokens)")
                     .arg(parts.at(1));
        return false;
    }
    if (!valueOk) {
        *error = QStringLiteral("bad value in fault '%1'").arg(text);
        return false;
    }
    *fault = parsed;
    return true;
}

QString HttpFault::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Result:
        return QStringLiteral("result");
    case Kind::Status:
        return QStringLiteral("status");
    case Kind::Hold:
        return QStringLiteral("hold");
    case Kind::NoJson:
        return QStringLiteral("nojson");
    case Kind::DropTokens:
        return QStringLiteral("drop-tokens");
    case Kind::Delay:
        return QStringLiteral("delay");
    }
    // Reached only for a value outside the enum.
    return QString();
}
