#pragma once

#include <QByteArray>

struct SimCamera;

// Writes a camera's discovery reply (type 4117 or 4118) as a complete framed
// datagram. Written from scratch here, never with the station's own code, so the
// station's reader is tested against an independent writer.
class ReplyWriter
{
public:
    // paddedSize > 0 pads the reply with an ignored element up to that many bytes
    // (framing included), to make bursts of realistic size.
    static QByteArray build(const SimCamera& camera, int messageType, int resultCode, int paddedSize);

    static QByteArray frame(const QByteArray& xml);

private:
    static QByteArray writeXml(const SimCamera& camera, int messageType, int resultCode, int paddingChars);
};
