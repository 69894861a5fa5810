#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

// The video encode tab without its widgets: what one stream's combo boxes
// offer, as the camera reports it, how the frame-rate box follows the chosen
// resolution, what a current-settings reply selects and what a save sends.
// The dialog only moves items, indexes and data between its boxes and this.
class EncodeAbility
{
public:
    // One combo box item.
    struct Item
    {
        QString text;
        QVariant data;

        bool operator==(const Item& other) const { return text == other.text && data == other.data; }
        bool operator!=(const Item& other) const { return !(*this == other); }
    };

    // A frame-rate box after a resolution change.
    struct FrameRateRefill
    {
        bool refill = false; // false: leave the box and its properties alone
        int minFps = 0;      // the box's new "minFps" and "maxFps"
        int maxFps = 0;
        QList<Item> items;
        int index = -1;
    };

    // What a current-settings reply selects. An index of -1 or a null text
    // leaves that widget as it is: the reply lacks the key or names nothing
    // the box offers.
    struct Selection
    {
        int streamTypeIndex = -1;
        int resolutionIndex = -1;
        // Among frame_rate_items() of the resolution selected (or kept), so
        // the dialog sets it after the resolution and its refill.
        int frameRateIndex = -1;
        int encodeTypeIndex = -1;
        int profileIndex = -1;
        QString iFrameInterval;
        int bitrateTypeIndex = -1;
        int bitrateIndex = -1;
        int customBitrate = -1; // the bit-rate spin box's value; -1 leaves it
        int qualityIndex = -1;
    };

    // What one stream's widgets show when the operator saves.
    struct Values
    {
        int streamTypeIndex = 0;
        QVariant resolution; // the resolution item's data
        QVariant frameRate;
        QVariant encodeType;
        QVariant profile;
        QString iFrameInterval;
        int bitrateTypeIndex = 0;
        QVariant bitrate;
        int customBitrate = 0; // the spin box
        int qualityIndex = 0;
    };

    // Where a save of the two streams goes after one reply.
    struct SaveStep
    {
        int nextStream = -1; // the stream to send next, -1 when the chain ends
        QString message;     // shown when the chain ends
    };

    static constexpr int kMainStream = 0;
    static constexpr int kSubStream = 1;
    static constexpr int kFullRate = 0;       // frame-rate data of the full-rate item
    static constexpr int kCustomBitrate = -1; // bit-rate data of the custom item
    // Property names on each frame-rate box: the range it lists now.
    static constexpr const char* kMinFpsProperty = "minFps";
    static constexpr const char* kMaxFpsProperty = "maxFps";
    // No IP camera streams faster; a garbled report must not fill a box with
    // millions of items.
    static constexpr int kFpsLimit = 1000;

    EncodeAbility() = default;
    // data: the "Data" object of one stream's ability reply. Keys that are
    // missing or malformed leave their lists empty.
    explicit EncodeAbility(const QJsonObject& data);

    bool empty() const { return m_listResolution.isEmpty(); }
    // "FpsRange"; 1 and kFpsLimit when the report has none.
    int min_fps() const { return m_nMinFps; }
    int max_fps() const { return m_nMaxFps; }
    // Data: [resolution value, min fps, max fps] with the stream's range cut
    // to the resolution's own limit.
    const QList<Item>& resolutions() const { return m_listResolution; }
    const QList<Item>& encode_types() const { return m_listEncodeType; }
    const QList<Item>& profiles() const { return m_listProfile; }
    // Texts translated from "DeviceConfig.Encode" + the name without blanks.
    const QList<Item>& bitrate_types() const { return m_listBitrateType; }
    // The reported steps, then the custom item (data kCustomBitrate).
    const QList<Item>& bitrates() const { return m_listBitrate; }
    // The spin box range in kbps from the first and last step; false when
    // the steps give none, and the spin box keeps its range.
    bool has_bitrate_range() const { return m_bBitrateRange; }
    int bitrate_min() const { return m_nBitrateMin; }
    int bitrate_max() const { return m_nBitrateMax; }

    // The items to select for a current-settings reply's "Data".
    // currentResolution: the resolution box's index, used for the frame rate
    // when the reply names no resolution this stream offers.
    Selection select(const QJsonObject& settings, int currentResolution = -1) const;

    // "512kbps" -> 512, "8Mbps" -> 8000, "2048" -> 2048; -1 when unreadable.
    static int bitrate_kbps(const QString& name);

    // The frame-rate box after its resolution box changed. resolution: the
    // current resolution item's data; currentFps: the frame-rate box's
    // current data; minFps, maxFps: its two properties (null before the
    // first fill).
    static FrameRateRefill follow_resolution(const QVariant& resolution, const QVariant& currentFps,
                                             const QVariant& minFps, const QVariant& maxFps);
    // min..max, then the full-rate item.
    static QList<Item> frame_rate_items(int minFps, int maxFps);

    static QList<Item> stream_type_items();
    static QList<Item> quality_items();

    // The bit-rate spin box is editable only while the custom item is shown.
    static bool custom_bitrate(const QVariant& bitrate)
    {
        return bitrate.isValid() && bitrate.toInt() == kCustomBitrate;
    }

    // The "Data" of a save for stream; empty when the stream has no
    // resolution to send (its abilities never arrived), which the dialog
    // reports like a refused save. The camera reads the keys by name: the
    // transport writes them sorted, like every other command body.
    static QJsonObject save_data(int stream, const Values& values);
    // The main stream is sent first, the sub stream only after the main one
    // was accepted.
    static SaveStep save_step(int stream, int status);
    static QString set_success_text();
    // "Public.SetFail" followed by the stream's name.
    static QString set_fail_text(int stream);

private:
    int m_nMinFps = 1;
    int m_nMaxFps = kFpsLimit;
    QList<Item> m_listResolution;
    QList<Item> m_listEncodeType;
    QList<Item> m_listProfile;
    QList<Item> m_listBitrateType;
    QList<Item> m_listBitrate;
    bool m_bBitrateRange = false;
    int m_nBitrateMin = 0;
    int m_nBitrateMax = 0;
};
