#pragma once

#include <QString>

// How one camera's RTSP side misbehaves. Written "KIND[:SECONDS]":
// "none", "no-stream", "stall[:SECONDS]", "wrong-password", "garbage", "cut".
struct RtspFault
{
    enum class Kind
    {
        None,
        NoStream,      // nothing listens on the RTSP port: connections are refused
        Stall,         // media flows for `seconds`, then no more RTP; the connection stays open
        WrongPassword, // RTSP takes only a password other than the HTTP one
        Garbage,       // the video carries random bytes as H.264 slices
        Cut,           // a bare responder sends half an interleaved packet after PLAY and hangs up
    };

    static constexpr int kDefaultStallSeconds = 3;

    Kind kind = Kind::None;
    int seconds = kDefaultStallSeconds;

    QString text() const;
    // The password the RTSP side takes under WrongPassword.
    static QString wrongPassword(const QString& password);

    static bool parse(const QString& text, RtspFault* fault, QString* error);
    static QString kindName(Kind kind);
};
