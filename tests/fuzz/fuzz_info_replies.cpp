// Camera replies to the information queries, the test items and the encoding
// abilities: one camera with broken firmware must neither crash the station
// nor pass a test on a reply that does not say so.
#include "encodeability.h"
#include "loginsequence.h"
#include "testitems.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// Discards every Qt log message so warnings raised while malformed replies are parsed do not flood
// the fuzzer's output; it is installed once, in LLVMFuzzerInitialize.
void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

// Prints the broken rule and aborts, so the fuzzer records the input as a crash even when nothing
// crashed and a verdict or value was wrong.
[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "fuzz_info_replies: %s\n", what);
    abort();
}

// QJsonValue::toInt's view of a whole number; anything else is not one.
bool whole(const QJsonValue& value, int expected)
{
    return value.isDouble() && value.toDouble() == double(expected);
}

// Asks for the 4G/5G line under three query statuses. Each result must be a verdict, Pass or Fail.
// A Pass is then only accepted when the status was 0, the reply's Result has integer part 0,
// Info.LinkStatus is the number 1, Enable is a non-zero number and Info.InsertedStatus is a
// non-zero number.
void check_lte(const QJsonObject& reply)
{
    // Status 0 is the only one that may lead to Pass; -1 and 1 check that a failed query never
    // passes, whatever the reply holds.
    for (const int status : {0, -1, 1}) {
        const ResultLine line = TestItems::lte_line(status, reply);
        if (line.color != ResultLine::Pass && line.color != ResultLine::Fail)
            fail("the 4G/5G line is no verdict");
        if (line.color != ResultLine::Pass)
            continue;
        const QJsonObject data = reply.value(QStringLiteral("Data")).toObject();
        const QJsonObject info = data.value(QStringLiteral("Info")).toObject();
        const QJsonValue result = reply.value(QStringLiteral("Result"));
        // "Result" counts by its integer value; absent or not a number is 0.
        if (status != 0 || (result.isDouble() && std::trunc(result.toDouble()) != 0))
            fail("4G/5G passed on a failed reply");
        if (!whole(info.value(QStringLiteral("LinkStatus")), 1))
            fail("4G/5G passed without LinkStatus 1");
        // Enable must be a JSON number other than zero; 0.5 counts as on, while the string "1" or
        // the boolean true does not.
        if (!data.value(QStringLiteral("Enable")).isDouble() || data.value(QStringLiteral("Enable")).toDouble() == 0)
            fail("4G/5G passed without Enable");
        if (!info.value(QStringLiteral("InsertedStatus")).isDouble() ||
            info.value(QStringLiteral("InsertedStatus")).toDouble() == 0)
            fail("4G/5G passed without a card inserted");
    }
}

// The disk list is seeded with 42 so that a cleared list proves the failed query below emptied it.
// A successful query may give no text; any text it gives must end in "(MB)" and not start with a
// minus. Status -1 must give empty text and no disks. The last call, with no list at all, is made
// only so that it must not crash.
void check_sd(const QJsonObject& reply)
{
    QList<int> disks;
    disks.append(42);
    const QString text = LoginSequence::sd_capacity_text(0, reply, &disks);
    if (!text.isEmpty() && !text.endsWith(QLatin1String("(MB)")))
        fail("SD capacity without its unit");
    if (text.startsWith(QLatin1Char('-')))
        fail("a negative SD capacity");
    if (LoginSequence::sd_capacity_text(-1, reply, &disks).size() != 0 || !disks.isEmpty())
        fail("a failed SD query left a capacity or disks");
    LoginSequence::sd_capacity_text(0, reply, nullptr);
}

// The text helpers get whatever LightType, IcrLightMode and SerialNumber hold, and are only run to
// catch crashes. The one verdict here is that a calibrated state needs AdjustState to be a JSON
// number equal to kAdjustCalibrated.
void check_light(const QJsonObject& reply)
{
    const QJsonObject data = reply.value(QStringLiteral("Data")).toObject();
    LoginSequence::light_mode_text(data.value(QStringLiteral("LightType")).toString());
    // A missing or non-integer IcrLightMode reaches the helper as -1.
    LoginSequence::light_control_text(data.value(QStringLiteral("IcrLightMode")).toInt(-1));
    const int state = LoginSequence::adjust_state(reply);
    if (state == LoginSequence::kAdjustCalibrated &&
        !whole(data.value(QStringLiteral("AdjustState")), LoginSequence::kAdjustCalibrated))
        fail("calibrated without AdjustState 3");
    LoginSequence::serial_abnormal(data.value(QStringLiteral("SerialNumber")).toString());
}

// LsQuality reads as -4 when it is missing or not an integer. The line must pass exactly when the
// quality is positive. A positive quality must convert to no less than -110 dBm.
void check_wifi(const QJsonObject& reply)
{
    const int quality = reply.value(QStringLiteral("LsQuality")).toInt(-4);
    const ResultLine line = TestItems::wifi_line(quality);
    if ((line.color == ResultLine::Pass) != (quality > 0))
        fail("Wi-Fi verdict disagrees with the quality");
    const int dbm = TestItems::quality_to_dbm(quality);
    if (quality > 0 && dbm < -110)
        fail("a positive quality below -110 dBm");
}

// The reply's Data is read as encoding abilities. Even an empty Data must give a bit-rate list
// ending in the custom item, and an ordered, non-negative range when a range exists. Each of the
// first resolutions is then followed as the frame-rate box would follow it.
void check_abilities(const QJsonObject& reply)
{
    const QJsonObject data = reply.value(QStringLiteral("Data")).toObject();
    const EncodeAbility ability(data);
    if (ability.bitrates().isEmpty() || ability.bitrates().last().data.toInt() != EncodeAbility::kCustomBitrate)
        fail("the custom bit rate is not the last item");
    if (ability.has_bitrate_range() && (ability.bitrate_min() < 0 || ability.bitrate_min() > ability.bitrate_max()))
        fail("a bit-rate range upside down");
    // The box follows one resolution at a time; a few of them show the rule,
    // and each may list a thousand rates.
    const QList<EncodeAbility::Item> resolutions = ability.resolutions().mid(0, 16);
    for (const EncodeAbility::Item& resolution : resolutions) {
        // The three empty QVariants stand for no current frame rate or other prior state. The
        // refill may list at most kFpsLimit + 1 items. When it asks for a refill, its index must
        // fall inside that list.
        const EncodeAbility::FrameRateRefill refill =
            EncodeAbility::follow_resolution(resolution.data, QVariant(), QVariant(), QVariant());
        if (refill.items.size() > EncodeAbility::kFpsLimit + 1)
            fail("more frame rates than any camera streams");
        if (refill.refill && (refill.index < 0 || refill.index >= refill.items.size()))
            fail("the frame-rate index is outside the box");
    }
    // The same reply read as current settings against its own abilities.
    const EncodeAbility::Selection s = ability.select(data, int(data.value(QStringLiteral("Current")).toInt(-1)));
    if (s.resolutionIndex >= ability.resolutions().size() || s.bitrateIndex >= ability.bitrates().size() ||
        s.encodeTypeIndex >= ability.encode_types().size() || s.profileIndex >= ability.profiles().size() ||
        s.bitrateTypeIndex >= ability.bitrate_types().size() || s.streamTypeIndex > 1 || s.qualityIndex > 2)
        fail("a selection outside its box");
    // Values are built from the first resolution, when there is one, and from the custom bit rate,
    // which is always last. IFrameInterval passes through QVariant to text, so a number, a string
    // or null all reach save_data, which is called only to catch crashes.
    EncodeAbility::Values values;
    if (!ability.resolutions().isEmpty())
        values.resolution = ability.resolutions().first().data;
    values.bitrate = ability.bitrates().last().data;
    values.iFrameInterval = data.value(QStringLiteral("IFrameInterval")).toVariant().toString();
    EncodeAbility::save_data(EncodeAbility::kMainStream, values);
    // Each Bitrate entry that is not an array reads as an empty array, and QJsonArray::at on a
    // missing index gives an undefined value. bitrate_kbps therefore also gets empty text.
    for (const QJsonValue& name : data.value(QStringLiteral("Bitrate")).toArray())
        EncodeAbility::bitrate_kbps(name.toArray().at(0).toString());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Installed once per process; every input after this runs silently.
    qInstallMessageHandler(silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // libFuzzer keeps inputs for which this returns -1 out of its corpus, so replies over 64 KiB
    // are never mutated further.
    if (size > 65536)
        return -1;
    // fromRawData does not copy the input; the parse finishes before the fuzzer's buffer can go
    // away.
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));
    // Arrays, scalars and text that is not JSON are not replies to any of the queries and are
    // skipped.
    if (!doc.isObject())
        return 0;
    const QJsonObject reply = doc.object();
    // The checks are independent, each reads the same parsed reply, and any of them may abort.
    check_lte(reply);
    check_sd(reply);
    check_light(reply);
    check_wifi(reply);
    check_abilities(reply);
    return 0;
}
