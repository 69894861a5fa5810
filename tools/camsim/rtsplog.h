#pragma once

#include "requestlog.h"

#include <QString>

// The RTSP side's lines in camsim's JSON-lines log:
// {"t":TIME,"kind":"rtsp","camera":INDEX,"event":EVENT, ...extra keys}.
class RtspLog
{
public:
    static void write(RequestLog& log, int camera, const QString& event, const RequestLog::Entry& extra = {});
};
