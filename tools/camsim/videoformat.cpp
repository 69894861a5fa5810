/*
 * Formats and parses "WxH@FPS" video settings and derives the encoder's target bitrate from them.
 */
#include "videoformat.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int kMinSide = 16;
constexpr int kMaxSide = 4096;
constexpr int kMaxFps = 60;

} // namespace

QString VideoFormat::text() const
{
    return QStringLiteral("%1x%2@%3").arg(width).arg(height).arg(fps);
}

int VideoFormat::bitrateKbps() const
{
    // Examples: 640x360@25 gives 576 kbps. 1920x1080@60 gives 12441. 16x16@1 computes 0 and is
    // raised to the floor of 64.
    const qint64 kbps = qint64(width) * height * fps / 10000;
    return int(std::clamp<qint64>(kbps, 64, 16000));
}

bool VideoFormat::parse(const QString& text, VideoFormat* format)
{
    // The digit limits keep toInt() far from overflow, and the range checks below narrow the
    // values further.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,4})x(\\d{1,4})@(\\d{1,2})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    VideoFormat parsed;
    parsed.width = match.captured(1).toInt();
    parsed.height = match.captured(2).toInt();
    parsed.fps = match.captured(3).toInt();
    // 4:2:0 sampling wants even sides.
    if (parsed.width < kMinSide || parsed.width > kMaxSide || parsed.height < kMinSide || parsed.height > kMaxSide ||
        parsed.width % 2 != 0 || parsed.height % 2 != 0 || parsed.fps < 1 || parsed.fps > kMaxFps)
        return false;
    *format = parsed;
    return true;
}
