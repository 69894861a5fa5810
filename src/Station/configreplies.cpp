/*
 * Turns the "Data" of a camera's configuration replies into per-field optionals for the dialog's
 * widgets, checked against fixed combo item tables and ranges. Three primitives do the reading:
 * whole() accepts only finite whole numbers that fit an int, number() clamps such a number into a
 * range, and number_within() drops it when it falls outside. index_of_data() and index_in() then
 * map a value to a combo row, either by matching item data or by taking the value itself as the
 * row. The item tables are function-local statics built once and returned by reference. Image
 * reading depends on an ImageAbility, because its flags change what the WDR and light boxes hold,
 * and each result struct compares field by field.
 */
#include "configreplies.h"

#include "configvalue.h"
#include "networksettingsform.h"

#include <cmath>
#include <limits>
#include <tuple>

namespace {
using Item = ConfigReplies::Item;
using Items = ConfigReplies::Items;

// Items whose data is their index.
Items indexed(std::initializer_list<std::pair<const char*, bool>> texts)
{
    Items items;
    int index = 0;
    for (const auto& text : texts)
        items.append(Item{text.first, text.second, index++});
    return items;
}

// Works like indexed(), but every text is a translation key. Each row's data equals its position,
// so index_in() and index_of_data() give the same row for these tables.
Items keyed(std::initializer_list<const char*> keys)
{
    Items items;
    int index = 0;
    for (const char* key : keys)
        items.append(Item{key, true, index++});
    return items;
}

QJsonValue member(const QJsonObject& data, const char* key)
{
    // An absent key yields an undefined QJsonValue, which every reader below treats as no value.
    return data.value(QLatin1String(key));
}

QJsonObject object(const QJsonObject& data, const char* key)
{
    // A missing or non-object member gives an empty object, so lookups on it also come back
    // undefined.
    return data.value(QLatin1String(key)).toObject();
}

// A JSON number that is whole and fits an int.
std::optional<int> whole(const QJsonValue& value)
{
    // Strings, booleans and null are rejected, so even the text "5" is not a number.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Rejects NaN, infinities, fractions and anything outside int. For example, 3.0 gives 3, while
    // 3.5 and 3e10 give nothing, so the cast below stays within int.
    if (!std::isfinite(number) || number != std::trunc(number) || number < double(std::numeric_limits<int>::min()) ||
        number > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(number);
}
} // namespace

const Items& ConfigReplies::ptz_reverse_items()
{
    // Row order is not data order: the second row carries data 2 and the last row carries 1. The
    // reply is therefore matched by data, not by position.
    static const Items items{{"Public.Normal", true, 0},
                             {"DeviceConfig.ReverseUpDown", true, 2},
                             {"DeviceConfig.ReverseLeftRight", true, 3},
                             {"DeviceConfig.ReverseUpDownLeftRight", true, 1}};
    return items;
}

const Items& ConfigReplies::light_mode_items()
{
    // Matched by exact string data, so a reply whose letters differ in case matches no row.
    static const Items items{{"Public.IR", true, QStringLiteral("Ir")},
                             {"Public.WARM", true, QStringLiteral("Warm")},
                             {"Public.IR_WARM", true, QStringLiteral("Ir_Warm")}};
    return items;
}

const Items& ConfigReplies::light_control_items()
{
    static const Items items = keyed({"DeviceConfig.NormallyClose", "DeviceConfig.NormallyOpen", "DeviceConfig.Auto",
                                      "DeviceConfig.Timing", "DeviceConfig.ExternalTrigger"});
    return items;
}

const Items& ConfigReplies::mirror_items()
{
    static const Items items = keyed({"DeviceConfig.Close", "DeviceConfig.HorizontalMirror",
                                      "DeviceConfig.VerticalMirror", "DeviceConfig.Minor180"});
    return items;
}

const Items& ConfigReplies::wdr_mode_items()
{
    // Data 1 is left out here. ImageAbility::wdrModes() appends it last through twdr_item(), and
    // only for cameras that report TWDR, so a reply of 1 otherwise matches no row.
    static const Items items{{"DeviceConfig.Close", true, 0}, {"DeviceConfig.DWDR", true, 2}};
    return items;
}

const Item& ConfigReplies::twdr_item()
{
    static const Item item{"DeviceConfig.TWDR", true, 1};
    return item;
}

const Items& ConfigReplies::wdr_level_items()
{
    // Data starts at 1, so a reply of 0 selects no level.
    static const Items items{
        {"DeviceConfig.Low", true, 1}, {"DeviceConfig.Middle", true, 2}, {"DeviceConfig.High", true, 3}};
    return items;
}

const Items& ConfigReplies::noise_reduction_items()
{
    static const Items items = keyed({"DeviceConfig.Close", "DeviceConfig.Low", "DeviceConfig.Middle",
                                      "DeviceConfig.LessHigh", "DeviceConfig.High"});
    return items;
}

const Items& ConfigReplies::defog_items()
{
    static const Items items = keyed({"DeviceConfig.Close", "DeviceConfig.Open"});
    return items;
}

const Items& ConfigReplies::slow_shutter_items()
{
    // Shares the defog table, since both boxes hold Close and Open at rows 0 and 1.
    return defog_items();
}

const Items& ConfigReplies::white_balance_items()
{
    static const Items items{{"DeviceConfig.Auto", true, QStringLiteral("Auto")},
                             {"DeviceConfig.Custom", true, QStringLiteral("Custom")},
                             {"DeviceConfig.LockedWb", true, QStringLiteral("LockedWb")},
                             {"DeviceConfig.IncandescentLamp", true, QStringLiteral("IncandescentLamp")},
                             {"DeviceConfig.WarmLight", true, QStringLiteral("WarmLight")},
                             {"DeviceConfig.NaturalLight", true, QStringLiteral("NaturalLight")},
                             {"DeviceConfig.DaylightLamps", true, QStringLiteral("DaylightLamps")}};
    return items;
}

const Items& ConfigReplies::ircut_items()
{
    static const Items items = keyed({"DeviceConfig.Forward", "DeviceConfig.Reverse"});
    return items;
}

const Items& ConfigReplies::scene_items()
{
    // Only data 1 and 2 exist, so any other scene value finds no row and leaves the box unchanged.
    static const Items items{{"DeviceConfig.SceneExtremelyDark", true, 1}, {"DeviceConfig.SceneShimmer", true, 2}};
    return items;
}

const Items& ConfigReplies::backlight_mode_items()
{
    static const Items items = keyed({"DeviceConfig.Close", "DeviceConfig.HLCMode", "DeviceConfig.BLCMode"});
    return items;
}

const Items& ConfigReplies::backlight_level_items()
{
    // Untranslated digits whose data is the level itself, 1 to 10; a reply of 0 matches nothing.
    static const Items items{{"1", false, 1}, {"2", false, 2}, {"3", false, 3}, {"4", false, 4}, {"5", false, 5},
                             {"6", false, 6}, {"7", false, 7}, {"8", false, 8}, {"9", false, 9}, {"10", false, 10}};
    return items;
}

const Items& ConfigReplies::ae_items()
{
    static const Items items = keyed({"DeviceConfig.ShutterFirst", "DeviceConfig.IncreFirst"});
    return items;
}

const Items& ConfigReplies::agc_items()
{
    static const Items items = keyed({"DeviceConfig.Low", "DeviceConfig.LessLow", "DeviceConfig.Middle",
                                      "DeviceConfig.LessHigh", "DeviceConfig.High"});
    return items;
}

const Items& ConfigReplies::shutter_items()
{
    // Listed by exposure time, while the data is out of order: 1/5 carries 32 and 1/30 carries 1.
    // Only matching by data finds the row; for example, a reply of 33 selects row 3, which is
    // 1/75.
    static const Items items{
        {"1/5", false, 32},         {"1/30(1/25)", false, 1}, {"1/60(1/50)", false, 2}, {"1/75", false, 33},
        {"1/120(1/100)", false, 3}, {"1/125", false, 34},     {"1/150", false, 35},     {"1/175", false, 36},
        {"1/200", false, 4},        {"1/225", false, 37},     {"1/250", false, 5},      {"1/300", false, 38},
        {"1/400", false, 39},       {"1/500", false, 6},      {"1/750", false, 40},     {"1/1000", false, 7},
        {"1/2000", false, 8},       {"1/4000", false, 41},    {"1/5000", false, 9},     {"1/10000", false, 10},
        {"1/100000", false, 42},
    };
    return items;
}

const Items& ConfigReplies::light_items()
{
    static const Items items = keyed({"DeviceConfig.CloseTheLight", "DeviceConfig.OpenTheLight"});
    return items;
}

const Items& ConfigReplies::light_strategy_items()
{
    static const Items items =
        keyed({"DeviceConfig.CloseTheLight", "DeviceConfig.LightReceivePerson", "DeviceConfig.LightReceivePlate"});
    return items;
}

const Items& ConfigReplies::gamma_items()
{
    static const Items items =
        indexed({{"CURVE_1_6", false}, {"CURVE_1_8", false}, {"CURVE_2_0", false}, {"CURVE_2_2", false}});
    return items;
}

const Items& ConfigReplies::frequency_items()
{
    // Row 0 is the translated Close; the two frequencies are plain text with data 1 and 2.
    static const Items items = indexed({{"DeviceConfig.Close", true}, {"50HZ", false}, {"60HZ", false}});
    return items;
}

const Items& ConfigReplies::font_items()
{
    // The data is the point size given to the rasteriser.
    static const Items items{{"12pt", false, 10}, {"18pt", false, 15}, {"24pt", false, 20},
                             {"36pt", false, 30}, {"48pt", false, 40}, {"60pt", false, 50}};
    return items;
}

const Items& ConfigReplies::date_format_items(bool iot)
{
    // Both tables have three rows with data 0 to 2. The IoT one shows literal patterns and the
    // other shows translation keys.
    static const Items iotItems =
        indexed({{"yyy-mm-dd hh:mm:ss", false}, {"mm-dd-yyy hh:mm:ss", false}, {"dd-mm-yyy hh:mm:ss", false}});
    static const Items items = keyed({"DeviceConfig.YMD", "DeviceConfig.MDY", "DeviceConfig.DMY"});
    return iot ? iotItems : items;
}

const Items& ConfigReplies::time_format_items()
{
    static const Items items = keyed({"DeviceConfig.Hour24", "DeviceConfig.Hour12"});
    return items;
}

std::optional<int> ConfigReplies::number(const QJsonValue& value, Range range)
{
    // Clamps instead of dropping; for example, a volume of 150 becomes 100 and -3 becomes 0, while
    // 50.5 gives no value.
    const std::optional<int> n = whole(value);
    if (!n)
        return std::nullopt;
    return qBound(range.min, *n, range.max);
}

std::optional<int> ConfigReplies::number_within(const QJsonValue& value, Range range)
{
    // Drops out-of-range values where number() would clamp them, because a clamped value would
    // show a different setting; for example, a position of 5 gives nothing rather than 4.
    const std::optional<int> n = whole(value);
    if (!n || *n < range.min || *n > range.max)
        return std::nullopt;
    return n;
}

std::optional<int> ConfigReplies::index_of_data(const Items& items, const QJsonValue& value)
{
    // Numbers match only items whose data is an int, and strings only items whose data is a
    // string, so the text "2" never finds data 2. The first matching row wins.
    if (value.isDouble()) {
        const std::optional<int> n = whole(value);
        if (!n)
            return std::nullopt;
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).data.type() == QVariant::Int && items.at(i).data.toInt() == *n)
                return i;
        }
    } else if (value.isString()) {
        const QString text = value.toString();
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).data.type() == QVariant::String && items.at(i).data.toString() == text)
                return i;
        }
    }
    return std::nullopt;
}

std::optional<int> ConfigReplies::index_in(const Items& items, const QJsonValue& value)
{
    // An empty table gives the range 0 to -1, which no value passes.
    return number_within(value, Range{0, items.size() - 1});
}

std::optional<QString> ConfigReplies::text(const QJsonValue& value)
{
    // Numbers are not converted to text, and an empty string is kept as a value.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> ConfigReplies::overlay_switch(const QJsonValue& value)
{
    // An absent key gives no value. Any present value other than the number 1, such as true, 2 or
    // "1", reads as off.
    if (value.isUndefined())
        return std::nullopt;
    return value.isDouble() && value.toDouble() == 1.0;
}

ConfigReplies::FactoryInfo ConfigReplies::factory_info(const QJsonObject& data)
{
    // Each field is read on its own, so a reply that lacks one key still fills the others.
    FactoryInfo info;
    info.deviceName = text(member(data, "DeviceName"));
    info.deviceModel = text(member(data, "DeviceModel"));
    info.manufacturer = text(member(data, "Manufacturer"));
    info.country = text(member(data, "Country"));
    info.city = text(member(data, "City"));
    return info;
}

ConfigReplies::Volumes ConfigReplies::volumes(const QJsonObject& data)
{
    // Both volumes are clamped into 0 to 100 rather than dropped.
    return Volumes{number(member(data, "AudioInVol"), kVolume), number(member(data, "AudioOutVol"), kVolume)};
}

ConfigReplies::Ptz ConfigReplies::ptz(const QJsonObject& data)
{
    // Some firmware nests the limits under "Ptz", as the lock save writes them.
    const QJsonObject ptz = member(data, "Ptz").isObject() ? object(data, "Ptz") : data;
    Ptz result;
    result.reverseIndex = index_of_data(ptz_reverse_items(), member(ptz, "ReverseMove"));
    // A step count the operator could not type would go back in the next save.
    result.xMaxStep = number_within(member(ptz, "XMaxStep"), kMotorStep);
    result.yMaxStep = number_within(member(ptz, "YMaxStep"), kMotorStep);
    return result;
}

ConfigReplies::Light ConfigReplies::light(const QJsonObject& data)
{
    Light light;
    light.modeIndex = index_of_data(light_mode_items(), member(data, "Mode"));
    // Control is taken directly as a row of the keyed table, so only 0 to 4 give a value.
    light.controlIndex = index_in(light_control_items(), member(data, "Control"));
    // A time outside the day is no time of day.
    light.onSeconds = number_within(member(data, "LightOnTime"), kDaySeconds);
    light.offSeconds = number_within(member(data, "LightOffTime"), kDaySeconds);
    // Brightness is clamped into 0 to 100 instead of being dropped.
    light.brightness = number(member(data, "Brightness"), kLightBrightness);
    return light;
}

ConfigReplies::Items ConfigReplies::ImageAbility::wdrModes() const
{
    // Returns a copy so the shared table never gains the TWDR row; with twdr set, the rows are
    // Close, DWDR and TWDR at 0 to 2.
    Items items = wdr_mode_items();
    if (twdr)
        items.append(twdr_item());
    return items;
}

const ConfigReplies::Items& ConfigReplies::ImageAbility::lightItems() const
{
    // Both tables start with close-the-light at row 0 and have a second row at 1; the strategy
    // table adds a third.
    return exposureLight ? light_strategy_items() : light_items();
}

ConfigReplies::ImageAbility ConfigReplies::image_ability(const QJsonObject& data)
{
    ImageAbility ability;
    // An empty reply leaves usable false and every flag false, so the boxes keep the items they
    // hold.
    if (data.isEmpty())
        return ability;
    ability.usable = true;
    ability.twdr = ConfigValue::flag(member(data, "SupportTWDR"));
    ability.exposureLight = ConfigValue::flag(member(data, "SupportExposureLight"));
    ability.scene = ConfigValue::flag(member(data, "SupportISPScene"));
    return ability;
}

ConfigReplies::Image ConfigReplies::image(const QJsonObject& data, const ImageAbility& ability)
{
    Image image;
    // An empty reply returns usable false with every field empty.
    if (data.isEmpty())
        return image;
    image.usable = true;
    const QJsonObject whiteBalance = object(data, "WhiteBalance");
    // Mode and the R, G and B gains sit in a nested object; without it, all four come back empty.
    const QJsonObject gain = whiteBalance.value(QLatin1String("Gain")).toObject();
    image.mirror = index_in(mirror_items(), member(data, "MinorMode"));
    image.sharpness = number(member(data, "SharpnessLevel"), kSharpness);
    // Reads against the ability's items, so a TWDR reply finds a row only when the box holds it.
    image.wdrMode = index_of_data(ability.wdrModes(), member(data, "WdrType"));
    image.wdrLevel = index_of_data(wdr_level_items(), member(data, "WDMode"));
    image.noiseReduction = index_in(noise_reduction_items(), member(data, "NRTfode"));
    image.defog = index_in(defog_items(), member(data, "Defog"));
    image.slowShutter = index_in(slow_shutter_items(), member(data, "AutoSlowShutter"));
    image.whiteBalance = index_of_data(white_balance_items(), whiteBalance.value(QLatin1String("Mode")));
    image.gainR = number(gain.value(QLatin1String("R")), kGain);
    image.gainG = number(gain.value(QLatin1String("G")), kGain);
    image.gainB = number(gain.value(QLatin1String("B")), kGain);
    // The IR-cut trigger is nested under DayNightMode, and its value is a row of the
    // forward/reverse table.
    image.ircut = index_in(ircut_items(), object(data, "DayNightMode").value(QLatin1String("ircutOutTrig")));
    image.scene = index_of_data(scene_items(), member(data, "Scene"));
    image.backlightMode = index_in(backlight_mode_items(), member(data, "LightCorrectMode"));
    image.backlightLevel = index_of_data(backlight_level_items(), member(data, "LightCorrectLevel"));
    image.targetBrightness = number(object(data, "AECompensation").value(QLatin1String("Level")), kTargetBrightness);
    image.ae = index_in(ae_items(), member(data, "AeRouteMode"));
    image.agc = index_in(agc_items(), member(data, "GainMode"));
    image.shutter = index_of_data(shutter_items(), member(data, "ShutterMode"));
    // The row count depends on the ability: a value of 2 finds a row only when the strategy table
    // is in use.
    image.lightStrategy = index_in(ability.lightItems(), object(data, "ExposureLight").value(QLatin1String("Mode")));
    image.gamma = index_in(gamma_items(), member(data, "GammaMode"));
    image.frequency = index_in(frequency_items(), member(data, "FreqMode"));
    return image;
}

ConfigReplies::Effect ConfigReplies::effect(const QJsonObject& data)
{
    const QJsonObject effect = object(data, "VideoEffect");
    // All four values sit under VideoEffect and are clamped into 0 to 100.
    return Effect{number(member(effect, "Brightness"), kEffect), number(member(effect, "Contrast"), kEffect),
                  number(member(effect, "Saturation"), kEffect), number(member(effect, "Hue"), kEffect)};
}

ConfigReplies::SingleLineOsd ConfigReplies::singleline_osd(const QJsonObject& data)
{
    SingleLineOsd osd;
    const QJsonObject lattice = object(data, "OSDLattice");
    osd.fontMain = index_of_data(font_items(), member(lattice, "MainStreamFontSize"));
    osd.fontSub = index_of_data(font_items(), member(lattice, "SubStreamFontSize"));
    osd.timeEnabled = overlay_switch(member(lattice, "EnableDateOSD"));
    // Both date format tables hold the same number of items.
    osd.dateFormat = index_in(date_format_items(false), member(lattice, "DateOSDType"));
    osd.hourFormat = index_in(time_format_items(), member(lattice, "DateOSDHourType"));
    // Positions outside 1 to 4 give nothing instead of being moved to a corner.
    osd.timePosition = number_within(member(lattice, "TimeLocation"), kPosition);
    osd.titleEnabled = overlay_switch(member(lattice, "Enable"));
    osd.title = text(member(lattice, "Text"));
    osd.titlePosition = number_within(member(lattice, "ChanNameLocation"), kPosition);
    return osd;
}

ConfigReplies::MultiLineOsd ConfigReplies::multiline_osd(const QJsonObject& data)
{
    MultiLineOsd osd;
    const QJsonValue group = member(data, "MultiOSDLattice");
    // present depends only on whether the group is an object, so an empty object still counts as
    // present, with every field empty.
    osd.present = group.isObject();
    if (!osd.present)
        return osd;
    const QJsonObject lattice = group.toObject();
    osd.enabled = overlay_switch(member(lattice, "Enable"));
    osd.text = text(member(lattice, "Text"));
    osd.position = number_within(member(lattice, "Location"), kPosition);
    return osd;
}

ConfigReplies::IotOsd ConfigReplies::iot_osd(const QJsonObject& data)
{
    IotOsd osd;
    const QJsonObject time = object(data, "TimeOsd");
    const QJsonObject title = object(data, "TitleOsd");
    // Font sizes sit at the top level, while the time and title settings each have their own
    // nested object.
    osd.fontMain = index_of_data(font_items(), member(data, "MainFontSize"));
    osd.fontSub = index_of_data(font_items(), member(data, "SubFontSize"));
    osd.timeEnabled = overlay_switch(member(time, "Enable"));
    // The IoT date formats use the literal-pattern table, whose rows are also 0 to 2.
    osd.dateFormat = index_in(date_format_items(true), member(time, "Format"));
    osd.timePosition = number_within(member(time, "Location"), kPosition);
    osd.titleEnabled = overlay_switch(member(title, "Enable"));
    osd.firstTitle = text(member(title, "FirstTitle"));
    osd.secondTitle = text(member(title, "SecondTitle"));
    osd.titlePosition = number_within(member(title, "Location"), kPosition);
    return osd;
}

ConfigReplies::Network ConfigReplies::network(const QJsonObject& data)
{
    Network network;
    // An empty reply leaves usable false and every field empty.
    if (data.isEmpty())
        return network;
    network.usable = true;
    // Without the flag the address mode is unknown: showing it as static
    // would pass for what the camera said.
    if (data.contains(QLatin1String("UseDhcp")))
        network.dhcp = NetworkSettingsForm::dhcp_of(data);
    // Addresses are taken as text without checking their form.
    network.ip = text(member(data, "DVRIP"));
    network.mask = text(member(data, "DVRIPMask"));
    network.gateway = text(member(data, "GatewayIpAddr"));
    network.dns1 = text(member(data, "DnsServer1IpAddr"));
    network.dns2 = text(member(data, "DnsServer2IpAddr"));
    return network;
}

ConfigReplies::Onvif ConfigReplies::onvif(const QJsonObject& data)
{
    Onvif onvif;
    // adaptiveIp stays empty when the key is absent, so a flag the reply never sent is not shown
    // as off.
    if (data.contains(QLatin1String("adaptiveIp")))
        onvif.adaptiveIp = ConfigValue::flag(member(data, "adaptiveIp"));
    // The timeout is clamped into 0 to 86400 rather than dropped.
    onvif.timeout = number(member(data, "Timeout"), kOnvifTimeout);
    return onvif;
}

ConfigReplies::ThirdParty ConfigReplies::third_party(const QJsonObject& data)
{
    // Both flags come from NetworkSettingsForm; this struct has no optionals, so every reply
    // yields a value.
    return ThirdParty{NetworkSettingsForm::hik_supported(data), NetworkSettingsForm::hik_enabled(data)};
}

bool ConfigReplies::FactoryInfo::operator==(const FactoryInfo& o) const
{
    // Optionals are compared as they are, so an empty field equals only an empty field, and a
    // reply that drops a key compares as changed.
    return std::tie(deviceName, deviceModel, manufacturer, country, city) ==
           std::tie(o.deviceName, o.deviceModel, o.manufacturer, o.country, o.city);
}

bool ConfigReplies::Volumes::operator==(const Volumes& o) const
{
    return std::tie(input, output) == std::tie(o.input, o.output);
}

bool ConfigReplies::Ptz::operator==(const Ptz& o) const
{
    return std::tie(reverseIndex, xMaxStep, yMaxStep) == std::tie(o.reverseIndex, o.xMaxStep, o.yMaxStep);
}

bool ConfigReplies::Light::operator==(const Light& o) const
{
    return std::tie(modeIndex, controlIndex, onSeconds, offSeconds, brightness) ==
           std::tie(o.modeIndex, o.controlIndex, o.onSeconds, o.offSeconds, o.brightness);
}

bool ConfigReplies::ImageAbility::operator==(const ImageAbility& o) const
{
    return std::tie(usable, twdr, exposureLight, scene) == std::tie(o.usable, o.twdr, o.exposureLight, o.scene);
}

bool ConfigReplies::Image::operator==(const Image& o) const
{
    // Every field must appear in both ties. A field added to Image but left out here would make
    // replies that differ only in that field compare equal.
    return std::tie(usable, mirror, sharpness, wdrMode, wdrLevel, noiseReduction, defog, slowShutter, whiteBalance,
                    gainR, gainG, gainB, ircut, scene, backlightMode, backlightLevel, targetBrightness, ae, agc,
                    shutter, lightStrategy, gamma, frequency) ==
           std::tie(o.usable, o.mirror, o.sharpness, o.wdrMode, o.wdrLevel, o.noiseReduction, o.defog, o.slowShutter,
                    o.whiteBalance, o.gainR, o.gainG, o.gainB, o.ircut, o.scene, o.backlightMode, o.backlightLevel,
                    o.targetBrightness, o.ae, o.agc, o.shutter, o.lightStrategy, o.gamma, o.frequency);
}

bool ConfigReplies::Effect::operator==(const Effect& o) const
{
    return std::tie(brightness, contrast, saturation, hue) == std::tie(o.brightness, o.contrast, o.saturation, o.hue);
}

bool ConfigReplies::SingleLineOsd::operator==(const SingleLineOsd& o) const
{
    return std::tie(fontMain, fontSub, timeEnabled, dateFormat, hourFormat, timePosition, titleEnabled, title,
                    titlePosition) == std::tie(o.fontMain, o.fontSub, o.timeEnabled, o.dateFormat, o.hourFormat,
                                               o.timePosition, o.titleEnabled, o.title, o.titlePosition);
}

bool ConfigReplies::MultiLineOsd::operator==(const MultiLineOsd& o) const
{
    // present is compared too, so a camera gaining the group counts as a change even when all its
    // fields are empty.
    return std::tie(present, enabled, text, position) == std::tie(o.present, o.enabled, o.text, o.position);
}

bool ConfigReplies::IotOsd::operator==(const IotOsd& o) const
{
    return std::tie(fontMain, fontSub, timeEnabled, dateFormat, timePosition, titleEnabled, firstTitle, secondTitle,
                    titlePosition) == std::tie(o.fontMain, o.fontSub, o.timeEnabled, o.dateFormat, o.timePosition,
                                               o.titleEnabled, o.firstTitle, o.secondTitle, o.titlePosition);
}

bool ConfigReplies::Network::operator==(const Network& o) const
{
    return std::tie(usable, dhcp, ip, mask, gateway, dns1, dns2) ==
           std::tie(o.usable, o.dhcp, o.ip, o.mask, o.gateway, o.dns1, o.dns2);
}

bool ConfigReplies::Onvif::operator==(const Onvif& o) const
{
    return std::tie(adaptiveIp, timeout) == std::tie(o.adaptiveIp, o.timeout);
}

bool ConfigReplies::ThirdParty::operator==(const ThirdParty& o) const
{
    return std::tie(hikSupported, hikEnabled) == std::tie(o.hikSupported, o.hikEnabled);
}
