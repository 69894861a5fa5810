// Camera replies to the device configuration reads: whatever broken firmware
// sends, every tab's reader picks an item its box holds, a number its widget
// takes, or nothing.
#include "configreplies.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {
using R = ConfigReplies;

void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

// abort makes the fuzzer record the input as a crash.
[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "fuzz_config_replies: %s\n", what);
    abort();
}

// An empty optional passes; a value must be a valid position in the items, so with no items any
// value fails.
void index(const std::optional<int>& value, const R::Items& items, const char* what)
{
    if (value && (*value < 0 || *value >= items.size()))
        fail(what);
}

// Both bounds are inclusive: a value equal to range.max passes.
void within(const std::optional<int>& value, R::Range range, const char* what)
{
    if (value && (*value < range.min || *value > range.max))
        fail(what);
}

// Readers see nothing but their input: a second read gives the same.
template <typename T> void same(const T& first, const T& second, const char* what)
{
    // Only operator== is used, so each reader's result type must define it.
    if (!(first == second))
        fail(what);
}

// Runs every tab's reader on the one object, checks each value it returns against the limits of
// the widget it fills, and reads it again to compare.
void check(const QJsonObject& data)
{
    const R::FactoryInfo factory = R::factory_info(data);
    same(factory, R::factory_info(data), "factory information read twice differs");

    const R::Volumes volumes = R::volumes(data);
    within(volumes.input, R::kVolume, "input volume outside its spin box");
    within(volumes.output, R::kVolume, "output volume outside its spin box");
    same(volumes, R::volumes(data), "volumes read twice differ");

    const R::Ptz ptz = R::ptz(data);
    index(ptz.reverseIndex, R::ptz_reverse_items(), "PTZ reverse outside its box");
    within(ptz.xMaxStep, R::kMotorStep, "X steps the editor does not take");
    within(ptz.yMaxStep, R::kMotorStep, "Y steps the editor does not take");
    same(ptz, R::ptz(data), "PTZ read twice differs");

    const R::Light light = R::light(data);
    index(light.modeIndex, R::light_mode_items(), "light mode outside its box");
    index(light.controlIndex, R::light_control_items(), "light control outside its box");
    within(light.onSeconds, R::kDaySeconds, "light-on time outside the day");
    within(light.offSeconds, R::kDaySeconds, "light-off time outside the day");
    within(light.brightness, R::kLightBrightness, "light brightness outside its slider");
    same(light, R::light(data), "light read twice differs");

    const R::ImageAbility ability = R::image_ability(data);
    same(ability, R::image_ability(data), "capability read twice differs");
    // The WDR box may grow by at most one item beyond its fixed list, and the light strategy box
    // may hold no more than three.
    if (ability.wdrModes().size() > R::wdr_mode_items().size() + 1 || ability.lightItems().size() > 3)
        fail("capability grew a box past its items");
    // A capability reply marked unusable must leave these three flags off.
    if (!ability.usable && (ability.twdr || ability.exposureLight || ability.scene))
        fail("an unusable capability reply changed a box");
    // Against the boxes as they are before and after the capability reply.
    for (const R::ImageAbility& boxes : {R::ImageAbility(), ability}) {
        const R::Image image = R::image(data, boxes);
        same(image, R::image(data, boxes), "image read twice differs");
        // An unusable image reply must compare equal to a default Image, field for field.
        if (!image.usable && !(image == R::Image()))
            fail("an unusable image reply set a field");
        index(image.mirror, R::mirror_items(), "mirror outside its box");
        within(image.sharpness, R::kSharpness, "sharpness outside its slider");
        index(image.wdrMode, boxes.wdrModes(), "WDR mode outside its box");
        index(image.wdrLevel, R::wdr_level_items(), "WDR level outside its box");
        index(image.noiseReduction, R::noise_reduction_items(), "noise reduction outside its box");
        index(image.defog, R::defog_items(), "defog outside its box");
        index(image.slowShutter, R::slow_shutter_items(), "slow shutter outside its box");
        index(image.whiteBalance, R::white_balance_items(), "white balance outside its box");
        for (const auto& gain : {image.gainR, image.gainG, image.gainB})
            within(gain, R::kGain, "white balance gain outside its spin box");
        index(image.ircut, R::ircut_items(), "IR-cut trigger outside its box");
        index(image.scene, R::scene_items(), "scene outside its box");
        index(image.backlightMode, R::backlight_mode_items(), "backlight mode outside its box");
        index(image.backlightLevel, R::backlight_level_items(), "backlight level outside its box");
        within(image.targetBrightness, R::kTargetBrightness, "target brightness outside its slider");
        index(image.ae, R::ae_items(), "AE mode outside its box");
        index(image.agc, R::agc_items(), "gain mode outside its box");
        index(image.shutter, R::shutter_items(), "shutter outside its box");
        index(image.lightStrategy, boxes.lightItems(), "light strategy outside its box");
        index(image.gamma, R::gamma_items(), "gamma outside its box");
        index(image.frequency, R::frequency_items(), "power frequency outside its box");
    }

    const R::Effect effect = R::effect(data);
    for (const auto& value : {effect.brightness, effect.contrast, effect.saturation, effect.hue})
        within(value, R::kEffect, "picture effect outside its slider");
    same(effect, R::effect(data), "effect read twice differs");

    const R::SingleLineOsd single = R::singleline_osd(data);
    index(single.fontMain, R::font_items(), "main font outside its box");
    index(single.fontSub, R::font_items(), "sub font outside its box");
    // Checked against both date lists, so the index must fit the shorter one.
    for (bool iot : {false, true})
        index(single.dateFormat, R::date_format_items(iot), "date format outside its box");
    index(single.hourFormat, R::time_format_items(), "hour format outside its box");
    within(single.timePosition, R::kPosition, "time position is no button");
    within(single.titlePosition, R::kPosition, "title position is no button");
    same(single, R::singleline_osd(data), "single-line overlay read twice differs");

    const R::MultiLineOsd multi = R::multiline_osd(data);
    // An absent multi-line overlay must compare equal to the default one.
    if (!multi.present && !(multi == R::MultiLineOsd()))
        fail("an absent multi-line overlay set a field");
    within(multi.position, R::kPosition, "multi-line position is no button");
    same(multi, R::multiline_osd(data), "multi-line overlay read twice differs");

    const R::IotOsd iot = R::iot_osd(data);
    index(iot.fontMain, R::font_items(), "IoT main font outside its box");
    index(iot.fontSub, R::font_items(), "IoT sub font outside its box");
    index(iot.dateFormat, R::date_format_items(true), "IoT date format outside its box");
    within(iot.timePosition, R::kPosition, "IoT time position is no button");
    within(iot.titlePosition, R::kPosition, "IoT title position is no button");
    same(iot, R::iot_osd(data), "IoT overlay read twice differs");

    const R::Network network = R::network(data);
    if (!network.usable && !(network == R::Network()))
        fail("an unusable network reply set a field");
    same(network, R::network(data), "network read twice differs");

    const R::Onvif onvif = R::onvif(data);
    within(onvif.timeout, R::kOnvifTimeout, "ONVIF timeout outside its spin box");
    same(onvif, R::onvif(data), "ONVIF read twice differs");

    // Third-party protocols have no widget limits here, only the second-read check.
    same(R::third_party(data), R::third_party(data), "third-party protocols read twice differ");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Returning -1 keeps libFuzzer from adding such an oversized input to its corpus.
    if (size > 65536)
        return -1;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));
    // Arrays, scalars and unparsable input are not replies and are skipped.
    if (!doc.isObject())
        return 0;
    const QJsonObject reply = doc.object();
    check(reply);
    // Readers are fed both the whole reply and its Data object, when that is an object, as either
    // may reach them.
    const QJsonValue inner = reply.value(QStringLiteral("Data"));
    if (inner.isObject())
        check(inner.toObject());
    return 0;
}
