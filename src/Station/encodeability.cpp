/*
 * Turns one stream's ability report into combo box items and ranges, maps a current-settings reply
 * onto indexes into those lists, and builds the save body from the widgets' values. The
 * constructor parses the frame range, resolutions, encode types, profiles, bit-rate types and
 * bit-rate steps, and appends a custom bit-rate item last. select() and follow_resolution() rely
 * on each resolution item's data being [value, min, max] and on frame_rate_items() ending in the
 * full-rate item. The helpers turn whole JSON numbers into int, so lookups by QVariant equality
 * match items built the same way. save_step() drives the two-stream save, main stream first.
 */
#include "encodeability.h"

#include "public_translate.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Numbers keep the type the boxes compare by: an integer unless the camera
// sent a fraction.
QVariant value_of(const QJsonValue& value)
{
    // JSON numbers arrive as doubles: 30.0 becomes int 30 and equals an item whose data is int 30,
    // while 29.97, or a whole number outside int such as 3e9, stays a double.
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::floor(number) == number && number >= std::numeric_limits<int>::min() &&
            number <= std::numeric_limits<int>::max())
            return static_cast<int>(number);
        return number;
    }
    return value.toVariant();
}

QString text_of(const QJsonValue& value)
{
    // Non-strings go through value_of so 25.0 prints as "25".
    return value.isString() ? value.toString() : value_of(value).toString();
}

bool int_of(const QJsonValue& value, int* out)
{
    const QVariant v = value_of(value);
    // Only whole numbers within int pass; a string "25", a bool or 25.5 is rejected and out is
    // left untouched.
    if (v.type() != QVariant::Int)
        return false;
    *out = v.toInt();
    return true;
}

bool int_of(const QVariant& value, int* out)
{
    // Accepts anything QVariant converts to int, such as the ints stored in resolution data.
    if (!value.isValid())
        return false;
    bool ok = false;
    const int number = value.toInt(&ok);
    if (ok)
        *out = number;
    return ok;
}

// [name, value] entries; anything else in the array is skipped.
QList<EncodeAbility::Item> named_values(const QJsonValue& list)
{
    QList<EncodeAbility::Item> items;
    for (const QJsonValue& entry : list.toArray()) {
        const QJsonArray pair = entry.toArray();
        if (pair.size() < 2)
            continue;
        items.append({text_of(pair.at(0)), value_of(pair.at(1))});
    }
    return items;
}

// [value, min, max] of a resolution item; false for anything else.
bool fps_range_of(const QVariant& resolution, int* minFps, int* maxFps)
{
    // The first element, the resolution value, is not needed for the range.
    const QVariantList list = resolution.toList();
    return list.size() >= 3 && int_of(list.at(1), minFps) && int_of(list.at(2), maxFps);
}

// A rate the box does not list: the first item below its range, full rate
// above it (and for 0).
int fps_position(int fps, int minFps, const QList<EncodeAbility::Item>& items)
{
    const int fullRate = items.size() - 1;
    if (fps == EncodeAbility::kFullRate)
        return fullRate;
    // Only the numeric items are scanned. Example: range 5..30 gives items 5..30 plus full rate at
    // index 26; fps 3 maps to 0 (item "5"), fps 60 maps to 26.
    for (int i = 0; i < fullRate; ++i) {
        if (items.at(i).data.toInt() == fps)
            return i;
    }
    return fps < minFps ? 0 : fullRate;
}

int index_of_data(const QList<EncodeAbility::Item>& items, const QJsonValue& value)
{
    // A missing key gives -1, so the box keeps its selection.
    if (value.isUndefined() || value.isNull())
        return -1;
    const QVariant data = value_of(value);
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).data == data)
            return i;
    }
    return -1;
}

int index_in_range(const QJsonValue& value, int count)
{
    int index = -1;
    // Example: BitrateType 2 with two reported types gives -1.
    if (!int_of(value, &index) || index < 0 || index >= count)
        return -1;
    return index;
}

int data_int(const QVariant& data)
{
    // Invalid data reads as 0, which differs from kCustomBitrate, so save_data adds no "Bit".
    return data.isValid() ? QJsonValue::fromVariant(data).toInt() : 0;
}

QJsonValue data_value(const QVariant& data)
{
    // An empty box has no data; the camera reads a number.
    return data.isValid() ? QJsonValue::fromVariant(data) : QJsonValue(0);
}
} // namespace

EncodeAbility::EncodeAbility(const QJsonObject& data)
{
    const QJsonArray range = data.value(QStringLiteral("FpsRange")).toArray();
    int minFps = 0;
    int maxFps = 0;
    // Both ends must be whole ints; otherwise the defaults 1 and kFpsLimit stay.
    if (range.size() >= 2 && int_of(range.at(0), &minFps) && int_of(range.at(1), &maxFps)) {
        m_nMinFps = minFps;
        m_nMaxFps = maxFps;
    }

    for (const QJsonValue& entry : data.value(QStringLiteral("Resolution")).toArray()) {
        const QJsonArray resolution = entry.toArray();
        int value = 0;
        // Entries without an integer value are skipped, so every resolution item's data starts
        // with an int.
        if (resolution.size() < 2 || !int_of(resolution.at(1), &value))
            continue;
        // Without its own limit a resolution runs at the stream's.
        int maxOfResolution = m_nMaxFps;
        // A third element that is not a whole int leaves the stream's maximum. Example: stream
        // range 1..30 with a resolution limit of 60 gives data [value, 1, 30]; a limit of 15 gives
        // [value, 1, 15].
        if (resolution.size() >= 3)
            int_of(resolution.at(2), &maxOfResolution);
        m_listResolution.append(
            {text_of(resolution.at(0)), QVariantList{value, m_nMinFps, std::min(maxOfResolution, m_nMaxFps)}});
    }

    m_listEncodeType = named_values(data.value(QStringLiteral("VideoEncType")));
    m_listProfile = named_values(data.value(QStringLiteral("H264PROFILE")));

    for (Item type : named_values(data.value(QStringLiteral("BitrateType")))) {
        QString name = type.text;
        // Example: a name "A B" is looked up as "DeviceConfig.EncodeAB".
        name.remove(QLatin1Char(' '));
        type.text = PUBLIC_Translate(QStringLiteral("DeviceConfig.Encode%1").arg(name));
        m_listBitrateType.append(type);
    }

    m_listBitrate = named_values(data.value(QStringLiteral("Bitrate")));
    if (!m_listBitrate.isEmpty()) {
        // Only the first and last steps are parsed; if either is unreadable the spin box gets no
        // range.
        const int first = bitrate_kbps(m_listBitrate.first().text);
        const int last = bitrate_kbps(m_listBitrate.last().text);
        if (first >= 0 && last >= 0) {
            // A list from high to low still gives a usable range.
            m_bBitrateRange = true;
            m_nBitrateMin = std::min(first, last);
            m_nBitrateMax = std::max(first, last);
        }
    }
    // Appended even when no steps were reported, so the last bit-rate index is always the custom
    // item; select() relies on this.
    m_listBitrate.append({PUBLIC_Translate(QStringLiteral("DeviceConfig.Custom")), kCustomBitrate});
}

int EncodeAbility::bitrate_kbps(const QString& name)
{
    // Lower-cased so any capitalisation of the unit matches; text with neither unit is read as
    // kbps.
    QString text = name.toLower();
    int factor = 1;
    if (text.contains(QLatin1String("kbps"))) {
        text.remove(QLatin1String("kbps"));
    } else if (text.contains(QLatin1String("mbps"))) {
        text.remove(QLatin1String("mbps"));
        factor = 1000;
    }
    text = text.trimmed();
    bool ok = false;
    if (factor == 1) {
        const int kbps = text.toInt(&ok, 10);
        // Integer parse only: "1.5kbps" or "abc" gives -1.
        return ok && kbps >= 0 ? kbps : -1;
    }
    // "1.5mbps" is a step some cameras offer.
    const double mbps = text.toDouble(&ok);
    // !(mbps >= 0) also rejects NaN. Example: "1.5mbps" gives 1.5 * 1000 = 1500.
    if (!ok || !(mbps >= 0) || mbps * factor > std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(std::lround(mbps * factor));
}

EncodeAbility::FrameRateRefill EncodeAbility::follow_resolution(const QVariant& resolution, const QVariant& currentFps,
                                                                const QVariant& minFps, const QVariant& maxFps)
{
    FrameRateRefill result;
    // A resolution item without a readable range means no refill; the box is left untouched.
    if (!fps_range_of(resolution, &result.minFps, &result.maxFps))
        return result;
    int shownMin = 0;
    int shownMax = 0;
    // Same range as the box already lists: no refill, so the chosen rate survives a switch between
    // resolutions with equal ranges.
    if (int_of(minFps, &shownMin) && int_of(maxFps, &shownMax) && shownMin == result.minFps &&
        shownMax == result.maxFps)
        return result;
    result.refill = true;
    result.items = frame_rate_items(result.minFps, result.maxFps);
    int fps = kFullRate; // an empty box has no rate yet
    // Example: the box shows 25 under 1..30 and the new range is 1..15; 25 is not listed and not
    // below 1, so index 15, the full-rate item.
    int_of(currentFps, &fps);
    result.index = fps_position(fps, result.minFps, result.items);
    return result;
}

QList<EncodeAbility::Item> EncodeAbility::frame_rate_items(int minFps, int maxFps)
{
    QList<Item> items;
    // A rate of 0 would share its data with the full-rate item.
    const int first = std::max(minFps, 1);
    // When the minimum exceeds the capped maximum, only the full-rate item is listed.
    const int last = std::min(maxFps, kFpsLimit);
    for (int fps = first; fps <= last; ++fps)
        items.append({QString::number(fps), fps});
    items.append({PUBLIC_Translate(QStringLiteral("DeviceConfig.EncodeFull")), kFullRate});
    return items;
}

QList<EncodeAbility::Item> EncodeAbility::stream_type_items()
{
    return {{PUBLIC_Translate(QStringLiteral("DeviceConfig.VideoStream")), 0},
            {PUBLIC_Translate(QStringLiteral("DeviceConfig.ComplexStream")), 1}};
}

QList<EncodeAbility::Item> EncodeAbility::quality_items()
{
    return {{PUBLIC_Translate(QStringLiteral("DeviceConfig.Best")), 0},
            {PUBLIC_Translate(QStringLiteral("DeviceConfig.LessBest")), 1},
            {PUBLIC_Translate(QStringLiteral("DeviceConfig.Better")), 2}};
}

EncodeAbility::Selection EncodeAbility::select(const QJsonObject& settings, int currentResolution) const
{
    Selection selection;
    // Two stream-type items, as stream_type_items() gives.
    selection.streamTypeIndex = index_in_range(settings.value(QStringLiteral("StreamType")), 2);

    const QJsonValue resolution = settings.value(QStringLiteral("Resolution"));
    int value = 0;
    if (int_of(resolution, &value)) {
        for (int i = 0; i < m_listResolution.size(); ++i) {
            // Compares against the first element of each item's [value, min, max] data.
            if (m_listResolution.at(i).data.toList().value(0).toInt() == value) {
                selection.resolutionIndex = i;
                break;
            }
        }
    }

    // A reply naming an unknown resolution still has its frame rate mapped, using the box's
    // current resolution.
    const int shownResolution = selection.resolutionIndex >= 0 ? selection.resolutionIndex : currentResolution;
    int fps = 0;
    int minFps = 0;
    int maxFps = 0;
    if (shownResolution >= 0 && shownResolution < m_listResolution.size() &&
        int_of(settings.value(QStringLiteral("VideoFrameRate")), &fps) &&
        fps_range_of(m_listResolution.at(shownResolution).data, &minFps, &maxFps))
        selection.frameRateIndex = fps_position(fps, minFps, frame_rate_items(minFps, maxFps));

    selection.encodeTypeIndex = index_of_data(m_listEncodeType, settings.value(QStringLiteral("VideoEncType")));
    selection.profileIndex = index_of_data(m_listProfile, settings.value(QStringLiteral("VideoH264Profile")));

    const QJsonValue interval = settings.value(QStringLiteral("IFrameInterval"));
    // Any other type leaves the text null, so the widget keeps its value.
    if (interval.isDouble() || interval.isString())
        selection.iFrameInterval = text_of(interval);

    selection.bitrateTypeIndex =
        index_in_range(settings.value(QStringLiteral("BitrateType")), m_listBitrateType.size());

    int bitrate = 0;
    if (int_of(settings.value(QStringLiteral("VideoBitrate")), &bitrate)) {
        // The int becomes a JSON double, and value_of turns it back into an int, so it matches
        // integer step data.
        selection.bitrateIndex = index_of_data(m_listBitrate, bitrate);
        // A rate not among the steps, e.g. 3000 when the steps are 512..2048, selects Custom and
        // shows 3000. A reply of -1 selects Custom and shows "Bit", or leaves the spin box if
        // "Bit" is absent.
        if (selection.bitrateIndex < 0 || bitrate == kCustomBitrate) {
            selection.bitrateIndex = m_listBitrate.size() - 1;
            // A custom rate is written back as "Bit" beside -1.
            int custom = bitrate;
            if (bitrate != kCustomBitrate || int_of(settings.value(QStringLiteral("Bit")), &custom))
                selection.customBitrate = custom;
        }
    }

    // Three quality items, as quality_items() gives.
    selection.qualityIndex = index_in_range(settings.value(QStringLiteral("PicQuality")), 3);
    return selection;
}

QJsonObject EncodeAbility::save_data(int stream, const Values& values)
{
    const QVariantList resolution = values.resolution.toList();
    int value = 0;
    // The resolution data's first element must be a whole int; otherwise no other key is built.
    if (resolution.isEmpty() || !int_of(resolution.first(), &value))
        return QJsonObject();
    QJsonObject data;
    data.insert(QStringLiteral("AbilityType"), stream);
    data.insert(QStringLiteral("StreamType"), values.streamTypeIndex);
    data.insert(QStringLiteral("Resolution"), value);
    data.insert(QStringLiteral("VideoFrameRate"), data_value(values.frameRate));
    data.insert(QStringLiteral("VideoEncType"), data_value(values.encodeType));
    data.insert(QStringLiteral("VideoH264Profile"), data_value(values.profile));
    // Text that is not a base-10 integer is sent as 0.
    data.insert(QStringLiteral("IFrameInterval"), values.iFrameInterval.trimmed().toInt(nullptr, 10));
    data.insert(QStringLiteral("BitrateType"), values.bitrateTypeIndex);
    const int bitrate = data_int(values.bitrate);
    data.insert(QStringLiteral("VideoBitrate"), data_value(values.bitrate));
    // "Bit" goes only with the custom item; an empty bit-rate box sends VideoBitrate 0 and no
    // "Bit".
    if (values.bitrate.isValid() && bitrate == kCustomBitrate)
        data.insert(QStringLiteral("Bit"), values.customBitrate);
    data.insert(QStringLiteral("PicQuality"), values.qualityIndex);
    return data;
}

EncodeAbility::SaveStep EncodeAbility::save_step(int stream, int status)
{
    SaveStep step;
    // A non-zero status ends the chain with the failing stream named; success on the main stream
    // continues with the sub stream, with no message; success on the sub stream ends with the
    // success text.
    if (status != 0)
        step.message = set_fail_text(stream);
    else if (stream == kMainStream)
        step.nextStream = kSubStream;
    else
        step.message = set_success_text();
    return step;
}

QString EncodeAbility::set_success_text()
{
    return PUBLIC_Translate(QStringLiteral("Public.SetSuccess"));
}

QString EncodeAbility::set_fail_text(int stream)
{
    // The two texts are joined with no separator.
    return PUBLIC_Translate(QStringLiteral("Public.SetFail")) +
           (stream == kMainStream ? PUBLIC_Translate(QStringLiteral("DeviceConfig.MainStream"))
                                  : PUBLIC_Translate(QStringLiteral("DeviceConfig.SubStream")));
}
