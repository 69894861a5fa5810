#pragma once

#include <QString>

// Size and rate of the simulated live video, written "WxH@FPS" (e.g. "1920x1080@25").
struct VideoFormat
{
    int width = 640;
    int height = 360;
    int fps = 25;

    QString text() const;
    // Bits per second the encoder aims at: about 0.1 bit per pixel, as a camera's main stream.
    int bitrateKbps() const;

    static bool parse(const QString& text, VideoFormat* format);
};
