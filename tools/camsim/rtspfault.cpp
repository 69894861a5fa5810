/*
 * Parses and prints the "KIND[:SECONDS]" fault text. parse splits on colons, matches the first
 * part against kindName without regard to case, and allows a second part only for stall; text
 * writes a parsed fault back in the same form.
 */
#include "rtspfault.h"

#include <QStringList>

namespace {

// One day; parse rejects a stall count above this.
constexpr int kMaxStallSeconds = 86400;

} // namespace

QString RtspFault::text() const
{
    // Only stall carries its seconds, as in "stall:3"; every other kind prints its bare name.
    if (kind == Kind::Stall)
        return kindName(kind) + QLatin1Char(':') + QString::number(seconds);
    return kindName(kind);
}

QString RtspFault::wrongPassword(const QString& password)
{
    // E.g. an HTTP password "abc" gives "abc-rtsp" on the RTSP side.
    return password + QStringLiteral("-rtsp");
}

bool RtspFault::parse(const QString& text, RtspFault* fault, QString* error)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    static const Kind kinds[] = {Kind::None,          Kind::NoStream, Kind::Stall,
                                 Kind::WrongPassword, Kind::Garbage,  Kind::Cut};
    RtspFault parsed;
    bool known = false;
    for (Kind kind : kinds) {
        if (parts.first().compare(kindName(kind), Qt::CaseInsensitive) == 0) {
            parsed.kind = kind;
            known = true;
        }
    }
    // "stall:5:1" has three parts and "cut:5" gives seconds to a kind that takes none; both are
    // rejected here, as is any unknown name.
    if (!known || parts.size() > 2 || (parts.size() == 2 && parsed.kind != Kind::Stall)) {
        *error = QStringLiteral("RTSP fault '%1' is not none, no-stream, stall[:SECONDS], wrong-password, garbage "
                                "or cut")
                     .arg(text);
        return false;
    }
    if (parts.size() == 2) {
        bool ok = false;
        // A bare "stall" keeps kDefaultStallSeconds; "stall:" fails toInt and "stall:0" is
        // accepted.
        parsed.seconds = parts.at(1).toInt(&ok, 10);
        if (!ok || parsed.seconds < 0 || parsed.seconds > kMaxStallSeconds) {
            *error = QStringLiteral("bad seconds in RTSP fault '%1'").arg(text);
            return false;
        }
    }
    *fault = parsed;
    return true;
}

QString RtspFault::kindName(Kind kind)
{
    switch (kind) {
    case Kind::None:
        return QStringLiteral("none");
    case Kind::NoStream:
        return QStringLiteral("no-stream");
    case Kind::Stall:
        return QStringLiteral("stall");
    case Kind::WrongPassword:
        return QStringLiteral("wrong-password");
    case Kind::Garbage:
        return QStringLiteral("garbage");
    case Kind::Cut:
        return QStringLiteral("cut");
    }
    return QString();
}
