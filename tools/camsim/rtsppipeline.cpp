#include <gst/gst.h>

#include "rtsppipeline.h"
#include "videoformat.h"

namespace {

bool hasElement(const char* name)
{
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

} // namespace

QString RtspPipeline::live(int camera, int channel, const VideoFormat& format, bool garbage)
{
    // Ball colours cycle with the camera index; channel 2 shows moving colour bars.
    static const char* const kColours[] = {"0xffffffff", "0xffff4040", "0xff40ff40", "0xff4080ff",
                                           "0xffffff40", "0xffff40ff", "0xff40ffff", "0xffff9020"};
    QString source;
    if (garbage) {
        source = QStringLiteral("videotestsrc is-live=true pattern=black ! "
                                "video/x-raw,width=160,height=96,framerate=%1/1")
                     .arg(format.fps);
    } else {
        const QString pattern = channel == 1 ? QStringLiteral("pattern=ball foreground-color=%1 "
                                                              "background-color=0xff202830")
                                                   .arg(QLatin1String(kColours[camera % 8]))
                                             : QStringLiteral("pattern=smpte horizontal-speed=4");
        source = QStringLiteral("videotestsrc is-live=true %1 ! video/x-raw,width=%2,height=%3,framerate=%4/1")
                     .arg(pattern)
                     .arg(format.width)
                     .arg(format.height)
                     .arg(format.fps);
        if (hasOverlay())
            source += QStringLiteral(" ! timeoverlay text=\"cam %1 ch %2\" halignment=left valignment=top "
                                     "shaded-background=true")
                          .arg(camera)
                          .arg(channel);
    }
    // One key frame a second; SPS and PPS repeated before every key frame, so a
    // client joining a shared stream decodes within a second. One slice per
    // picture, as cameras send: the payloader repeats SPS and PPS before every
    // IDR slice, and a second slice would split the key frame in two for a client.
    const QString video = QStringLiteral("%1 ! x264enc name=enc tune=zerolatency speed-preset=ultrafast threads=1 "
                                         "key-int-max=%2 bitrate=%3 ! "
                                         "video/x-h264,profile=baseline,stream-format=byte-stream ! "
                                         "rtph264pay name=pay0 pt=96 config-interval=-1")
                              .arg(source)
                              .arg(format.fps)
                              .arg(format.bitrateKbps());
    // 20 ms packets of 8 kHz mono, the usual G.711 framing.
    const QString audio = QStringLiteral("audiotestsrc is-live=true wave=sine freq=%1 volume=0.3 "
                                         "samplesperbuffer=160 ! audio/x-raw,rate=8000,channels=1 ! mulawenc ! "
                                         "rtppcmupay name=pay1 pt=0")
                              .arg(400 + 100 * (camera % 8) + 50 * (channel - 1));
    return QStringLiteral("( %1 %2 )").arg(video, audio);
}

QString RtspPipeline::talkBack()
{
    return QStringLiteral("( rtppcmudepay name=depay0 ! fakesink async=false sync=false )");
}

QStringList RtspPipeline::missingElements()
{
    static const char* const kNeeded[] = {"videotestsrc", "x264enc",      "rtph264pay", "audiotestsrc", "mulawenc",
                                          "rtppcmupay",   "rtppcmudepay", "fakesink",   "rtpbin",       "capsfilter"};
    QStringList missing;
    for (const char* name : kNeeded) {
        if (!hasElement(name))
            missing.append(QLatin1String(name));
    }
    return missing;
}

bool RtspPipeline::hasOverlay()
{
    static const bool present = hasElement("timeoverlay");
    return present;
}
