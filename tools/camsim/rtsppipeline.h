#pragma once

#include <QString>
#include <QStringList>

struct VideoFormat;

// gst-rtsp-server launch lines of a simulated camera's mounts. Elements the
// camera code reaches into carry fixed names: "enc" (H.264 encoder), "pay0"/"pay1"
// (video and audio payloaders) and "depay0" (talk-back depayloader).
class RtspPipeline
{
public:
    // Live H.264 test picture plus G.711 mu-law tone. Each camera and channel
    // looks and sounds different; garbage keeps the pacing but the encoder's
    // output is replaced later, so a small picture is encoded.
    static QString live(int camera, int channel, const VideoFormat& format, bool garbage);
    // Talk-back: whatever PCMU the client records is depayloaded and dropped.
    static QString talkBack();

    // GStreamer elements that are not installed; empty when all are there.
    static QStringList missingElements();
    // Whether the picture can carry a text overlay (gstreamer1.0-x).
    static bool hasOverlay();
};
