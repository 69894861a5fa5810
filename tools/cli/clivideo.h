#pragma once

#include <QJsonObject>
#include <QString>

// Opens one live stream through the station's RTSP client and playback engine,
// decoding without a window, and measures it: how long until the first
// picture, how many pictures and decode errors, and their size.
class CliVideo
{
public:
    struct Result
    {
        qint64 firstFrameMs = -1; // from the start of the open to the first decoded picture
        qint64 frames = 0;
        qint64 errors = 0;
        int width = 0;
        int height = 0;
        long openResult = 0; // the RTSP client's handle or error code
    };

    static Result play(const QString& url, const QString& user, const QString& password, int seconds);
    static QJsonObject to_json(const Result& result);
};
