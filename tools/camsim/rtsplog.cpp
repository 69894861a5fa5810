/*
 * Builds one RTSP log line from the four fixed keys, stamped with local time to the millisecond,
 * then appends the caller's extra keys and hands it to RequestLog.
 */
#include "rtsplog.h"

#include <QDateTime>

void RtspLog::write(RequestLog& log, int camera, const QString& event, const RequestLog::Entry& extra)
{
    RequestLog::Entry entry{
        {QStringLiteral("t"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)},
        {QStringLiteral("kind"), QStringLiteral("rtsp")},
        {QStringLiteral("camera"), camera},
        {QStringLiteral("event"), event},
    };
    entry += extra;
    log.write(entry);
}
