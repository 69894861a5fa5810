// What the device configuration tabs read from camera replies: sound replies
// give the values the tabs have always shown; broken firmware gets no value
// or one inside the widget's range, never an index outside its box.
#include "configreplies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <optional>

namespace {
using R = ConfigReplies;

// Copies an optional field into the map only when it holds a value, so a key missing from the map
// is how a row tells "no usable value" apart from a real 0, false or empty string.
template <typename T> void put(QVariantMap& map, const char* name, const std::optional<T>& value)
{
    if (value)
        map.insert(QString::fromLatin1(name), QVariant::fromValue(*value));
}

// The fields a reader gave a value for, by name; the image readers take the
// capability named after the '+'.
QVariantMap fields(const QString& reader, const QJsonObject& data)
{
    // Each branch fills the map from exactly one ConfigReplies reader. A reader name that matches
    // no branch yields an empty map, so every field of such a row would read as having no value.
    QVariantMap m;
    if (reader == QLatin1String("factory")) {
        const R::FactoryInfo r = R::factory_info(data);
        put(m, "deviceName", r.deviceName);
        put(m, "deviceModel", r.deviceModel);
        put(m, "manufacturer", r.manufacturer);
        put(m, "country", r.country);
        put(m, "city", r.city);
    } else if (reader == QLatin1String("volumes")) {
        const R::Volumes r = R::volumes(data);
        put(m, "input", r.input);
        put(m, "output", r.output);
    } else if (reader == QLatin1String("ptz")) {
        const R::Ptz r = R::ptz(data);
        put(m, "reverseIndex", r.reverseIndex);
        put(m, "xMaxStep", r.xMaxStep);
        put(m, "yMaxStep", r.yMaxStep);
    } else if (reader == QLatin1String("light")) {
        const R::Light r = R::light(data);
        put(m, "modeIndex", r.modeIndex);
        put(m, "controlIndex", r.controlIndex);
        put(m, "onSeconds", r.onSeconds);
        put(m, "offSeconds", r.offSeconds);
        put(m, "brightness", r.brightness);
    } else if (reader == QLatin1String("ability")) {
        // The ability flags are inserted directly rather than through put, so they are present
        // even for an empty reply. The mode and item lists enter only as counts: SupportTWDR 1 is
        // expected to give 3 WDR modes, and 0 to give 2.
        const R::ImageAbility r = R::image_ability(data);
        m.insert(QStringLiteral("usable"), r.usable);
        m.insert(QStringLiteral("twdr"), r.twdr);
        m.insert(QStringLiteral("exposureLight"), r.exposureLight);
        m.insert(QStringLiteral("scene"), r.scene);
        m.insert(QStringLiteral("wdrModes"), r.wdrModes().size());
        m.insert(QStringLiteral("lightItems"), r.lightItems().size());
    } else if (reader.startsWith(QLatin1String("image"))) {
        // Only twdr and exposureLight are set from the reader name; every other member keeps the
        // struct's default.
        R::ImageAbility ability;
        ability.twdr = reader.contains(QLatin1String("+twdr"));
        ability.exposureLight = reader.contains(QLatin1String("+exposure"));
        // The image reader gets the capabilities so it can refuse values that need one. For
        // WdrType 1, the rows expect no wdrMode under plain "image" but 2 under "image+twdr".
        const R::Image r = R::image(data, ability);
        // usable is inserted whether or not any field was read, so the "image empty" row can
        // expect false instead of a missing key.
        m.insert(QStringLiteral("usable"), r.usable);
        put(m, "mirror", r.mirror);
        put(m, "sharpness", r.sharpness);
        put(m, "wdrMode", r.wdrMode);
        put(m, "wdrLevel", r.wdrLevel);
        put(m, "noiseReduction", r.noiseReduction);
        put(m, "defog", r.defog);
        put(m, "slowShutter", r.slowShutter);
        put(m, "whiteBalance", r.whiteBalance);
        put(m, "gainR", r.gainR);
        put(m, "gainG", r.gainG);
        put(m, "gainB", r.gainB);
        put(m, "ircut", r.ircut);
        put(m, "scene", r.scene);
        put(m, "backlightMode", r.backlightMode);
        put(m, "backlightLevel", r.backlightLevel);
        put(m, "targetBrightness", r.targetBrightness);
        put(m, "ae", r.ae);
        put(m, "agc", r.agc);
        put(m, "shutter", r.shutter);
        put(m, "lightStrategy", r.lightStrategy);
        put(m, "gamma", r.gamma);
        put(m, "frequency", r.frequency);
    } else if (reader == QLatin1String("effect")) {
        const R::Effect r = R::effect(data);
        put(m, "brightness", r.brightness);
        put(m, "contrast", r.contrast);
        put(m, "saturation", r.saturation);
        put(m, "hue", r.hue);
    } else if (reader == QLatin1String("single")) {
        const R::SingleLineOsd r = R::singleline_osd(data);
        put(m, "fontMain", r.fontMain);
        put(m, "fontSub", r.fontSub);
        put(m, "timeEnabled", r.timeEnabled);
        put(m, "dateFormat", r.dateFormat);
        put(m, "hourFormat", r.hourFormat);
        put(m, "timePosition", r.timePosition);
        put(m, "titleEnabled", r.titleEnabled);
        put(m, "title", r.title);
        put(m, "titlePosition", r.titlePosition);
    } else if (reader == QLatin1String("multi")) {
        const R::MultiLineOsd r = R::multiline_osd(data);
        // present is always inserted, so a reply without an object under MultiOSDLattice reads as
        // false rather than absent.
        m.insert(QStringLiteral("present"), r.present);
        put(m, "enabled", r.enabled);
        put(m, "text", r.text);
        put(m, "position", r.position);
    } else if (reader == QLatin1String("iot")) {
        const R::IotOsd r = R::iot_osd(data);
        put(m, "fontMain", r.fontMain);
        put(m, "fontSub", r.fontSub);
        put(m, "timeEnabled", r.timeEnabled);
        put(m, "dateFormat", r.dateFormat);
        put(m, "timePosition", r.timePosition);
        put(m, "titleEnabled", r.titleEnabled);
        put(m, "firstTitle", r.firstTitle);
        put(m, "secondTitle", r.secondTitle);
        put(m, "titlePosition", r.titlePosition);
    } else if (reader == QLatin1String("network")) {
        const R::Network r = R::network(data);
        // usable is always inserted, like the image reader's, while each address stays absent
        // unless it was read as text.
        m.insert(QStringLiteral("usable"), r.usable);
        put(m, "dhcp", r.dhcp);
        put(m, "ip", r.ip);
        put(m, "mask", r.mask);
        put(m, "gateway", r.gateway);
        put(m, "dns1", r.dns1);
        put(m, "dns2", r.dns2);
    } else if (reader == QLatin1String("onvif")) {
        const R::Onvif r = R::onvif(data);
        put(m, "adaptiveIp", r.adaptiveIp);
        put(m, "timeout", r.timeout);
    } else if (reader == QLatin1String("third")) {
        const R::ThirdParty r = R::third_party(data);
        // Both flags are plain values, always present, so a non-object HK reads as false rather
        // than missing.
        m.insert(QStringLiteral("hikSupported"), r.hikSupported);
        m.insert(QStringLiteral("hikEnabled"), r.hikEnabled);
    }
    return m;
}

// Parses a literal reply. Text that isn't valid JSON, or whose top level is not an object, becomes
// an empty object, so such a row would silently test {}.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// kNone is an invalid QVariant; readers() takes it to mean the field must be absent from the map.
const QVariant kNone;
} // namespace

// QtTest runs each private slot in turn; readers runs once for every row that readers_data adds.
class TestConfigReplies : public QObject
{
    Q_OBJECT
private slots:
    void readers_data();
    void readers();
    void itemsAndRanges();
    void hugeRepliesStayBounded();
};

void TestConfigReplies::readers_data()
{
    // Each row names a reader, a reply object, one key of the map that fields() builds, and the
    // value expected under that key.
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected"); // invalid: no usable value

    // The stream order inside row must follow the addColumn order, since QFETCH reads the columns
    // by name and type.
    const auto row = [](const char* name, const char* reader, const char* data, const char* field,
                        const QVariant& expected) {
        QTest::newRow(name) << QString::fromLatin1(reader) << json(data) << QString::fromLatin1(field) << expected;
    };

    // Sound replies, as the simulated cameras send them.
    const char* factory = R"({"DeviceName":"cam","DeviceModel":"IPC-x","Manufacturer":"CamSim","Country":"CN",
                              "City":"Shenzhen"})";
    // Text fields are expected exactly as sent. A number or an object where text belongs gives no
    // value rather than a converted one.
    row("factory name", "factory", factory, "deviceName", QStringLiteral("cam"));
    row("factory city", "factory", factory, "city", QStringLiteral("Shenzhen"));
    row("factory absent key", "factory", R"({"DeviceName":"cam"})", "country", kNone);
    row("factory number for text", "factory", R"({"DeviceName":12})", "deviceName", kNone);
    row("factory object for text", "factory", R"({"City":{"a":[1]}})", "city", kNone);

    // Volumes inside the range pass unchanged, and out-of-range integers are clamped: 150 gives
    // 100 and −5 gives 0.
    row("volume in", "volumes", R"({"AudioInVol":80,"AudioOutVol":30})", "input", 80);
    row("volume out", "volumes", R"({"AudioInVol":80,"AudioOutVol":30})", "output", 30);
    row("volume over the spin box", "volumes", R"({"AudioInVol":150})", "input", 100);
    row("volume negative", "volumes", R"({"AudioInVol":-5})", "input", 0);
    // 1e300, a fraction, a string and null are all refused rather than clamped. Clamping is
    // expected only for integral numbers.
    row("volume 1e300", "volumes", R"({"AudioInVol":1e300})", "input", kNone);
    row("volume fraction", "volumes", R"({"AudioInVol":80.5})", "input", kNone);
    row("volume string", "volumes", R"({"AudioInVol":"80"})", "input", kNone);
    row("volume null", "volumes", R"({"AudioInVol":null})", "input", kNone);

    // reverseIndex is the position in ptz_reverse_items of the item whose data equals ReverseMove,
    // not the raw value. ReverseMove 3 gives index 2, and 1 gives 3, the last item.
    const char* ptz = R"({"ReverseMove":3,"XMaxStep":4096,"YMaxStep":1024})";
    row("ptz reverse by data", "ptz", ptz, "reverseIndex", 2);
    row("ptz reverse 1 is the last item", "ptz", R"({"ReverseMove":1})", "reverseIndex", 3);
    row("ptz x", "ptz", ptz, "xMaxStep", 4096);
    // A nested Ptz object takes precedence over the top-level keys: ReverseMove 2 inside it gives
    // index 1 although the top level says 0. A Ptz that is not an object falls back to the
    // top-level keys.
    row("ptz nested", "ptz", R"({"Ptz":{"ReverseMove":2,"YMaxStep":7},"ReverseMove":0})", "reverseIndex", 1);
    row("ptz nested y", "ptz", R"({"Ptz":{"ReverseMove":2,"YMaxStep":7}})", "yMaxStep", 7);
    row("ptz nested not an object", "ptz", R"({"Ptz":[1],"XMaxStep":5})", "xMaxStep", 5);
    // A ReverseMove that matches no item's data, such as 4, gives no index at all rather than a
    // default one.
    row("ptz reverse unknown", "ptz", R"({"ReverseMove":4})", "reverseIndex", kNone);
    row("ptz reverse fraction", "ptz", R"({"ReverseMove":1.5})", "reverseIndex", kNone);
    row("ptz reverse 1e300", "ptz", R"({"ReverseMove":1e300})", "reverseIndex", kNone);
    row("ptz reverse string", "ptz", R"({"ReverseMove":"2"})", "reverseIndex", kNone);
    // Step counts are refused outside the range, not clamped like volumes: both −5 and 1000001
    // give no value.
    row("ptz steps negative", "ptz", R"({"XMaxStep":-5})", "xMaxStep", kNone);
    row("ptz steps past the editor", "ptz", R"({"XMaxStep":1000001})", "xMaxStep", kNone);
    row("ptz steps 1e300", "ptz", R"({"XMaxStep":1e300})", "xMaxStep", kNone);
    row("ptz steps fraction", "ptz", R"({"YMaxStep":10.25})", "yMaxStep", kNone);

    // Mode is text matched to an index ("Warm" gives 1). Control is an index into the five-item
    // box. Times are seconds within one day, so 86399 is accepted and 86400 refused.
    const char* light = R"({"Mode":"Warm","Control":3,"LightOnTime":64800,"LightOffTime":21600,"Brightness":80})";
    row("light mode", "light", light, "modeIndex", 1);
    row("light control", "light", light, "controlIndex", 3);
    row("light on", "light", light, "onSeconds", 64800);
    row("light off", "light", light, "offSeconds", 21600);
    row("light brightness", "light", light, "brightness", 80);
    row("light last second", "light", R"({"LightOnTime":86399})", "onSeconds", 86399);
    row("light mode unknown", "light", R"({"Mode":"ir"})", "modeIndex", kNone);
    row("light mode number", "light", R"({"Mode":0})", "modeIndex", kNone);
    row("light control past the box", "light", R"({"Control":5})", "controlIndex", kNone);
    row("light control negative", "light", R"({"Control":-1})", "controlIndex", kNone);
    row("light time a day", "light", R"({"LightOnTime":86400})", "onSeconds", kNone);
    row("light time negative", "light", R"({"LightOffTime":-1})", "offSeconds", kNone);
    row("light time 1e300", "light", R"({"LightOffTime":1e300})", "offSeconds", kNone);
    row("light brightness 1e300", "light", R"({"Brightness":1e300})", "brightness", kNone);
    row("light brightness -1e300", "light", R"({"Brightness":-1e300})", "brightness", kNone);
    // Brightness is clamped above (101 gives 100), but ±1e300 and a bool give no value.
    row("light brightness over", "light", R"({"Brightness":101})", "brightness", 100);
    row("light brightness bool", "light", R"({"Brightness":true})", "brightness", kNone);

    // An empty reply expects usable to be false. SupportTWDR accepts a number or a bool, but not
    // the string "1".
    row("ability empty", "ability", "{}", "usable", false);
    row("ability twdr number", "ability", R"({"SupportTWDR":1})", "wdrModes", 3);
    row("ability twdr bool", "ability", R"({"SupportTWDR":true})", "twdr", true);
    row("ability twdr string", "ability", R"({"SupportTWDR":"1"})", "twdr", false);
    row("ability no twdr", "ability", R"({"SupportTWDR":0})", "wdrModes", 2);
    // SupportExposureLight 2 adds a third light item, while an array leaves the default two.
    row("ability exposure light", "ability", R"({"SupportExposureLight":2})", "lightItems", 3);
    row("ability no exposure light", "ability", R"({"SupportExposureLight":[1]})", "lightItems", 2);
    row("ability scene", "ability", R"({"SupportISPScene":1})", "scene", true);

    // One full image reply carries a value for every image field, and the table below gives what
    // each field should read from it.
    const char* image = R"({"DayNightMode":{"ircutOutTrig":1},"MinorMode":3,"SharpnessLevel":50,"WdrType":2,
        "WDMode":3,"NRTfode":4,"Defog":1,"AutoSlowShutter":1,"WhiteBalance":{"Mode":"WarmLight",
        "Gain":{"R":128,"G":255,"B":0}},"Scene":2,"LightCorrectMode":2,"LightCorrectLevel":10,
        "AECompensation":{"Level":60},"AeRouteMode":1,"GainMode":4,"ShutterMode":42,"ExposureLight":{"Mode":1},
        "GammaMode":3,"FreqMode":2})";
    // Expected values are what the tab shows. Several are box indices that need not equal any
    // number in the reply.
    const std::pair<const char*, QVariant> imageFields[] = {
        {"mirror", 3},
        {"sharpness", 50},
        {"wdrMode", 1},
        {"wdrLevel", 2},
        {"noiseReduction", 4},
        {"defog", 1},
        {"slowShutter", 1},
        {"whiteBalance", 4},
        {"gainR", 128},
        {"gainG", 255},
        {"gainB", 0},
        {"ircut", 1},
        {"scene", 1},
        {"backlightMode", 2},
        {"backlightLevel", 9},
        {"targetBrightness", 60},
        {"ae", 1},
        {"agc", 4},
        {"shutter", 20},
        {"lightStrategy", 1},
        {"gamma", 3},
        {"frequency", 2},
    };
    // Each entry becomes a row tagged "image <field>" that uses the plain image reader, so no
    // capability is set for these rows.
    for (const auto& f : imageFields) {
        QTest::newRow(qPrintable(QStringLiteral("image %1").arg(QLatin1String(f.first))))
            << QStringLiteral("image") << json(image) << QString::fromLatin1(f.first) << f.second;
    }
    row("image empty", "image", "{}", "usable", false);
    // These rows exercise the capability gate: a value needing TWDR or the exposure-light
    // strategies is refused without the flag and read with it.
    row("image twdr without the item", "image", R"({"WdrType":1})", "wdrMode", kNone);
    row("image twdr with the item", "image+twdr", R"({"WdrType":1})", "wdrMode", 2);
    row("image strategy 2 without the strategies", "image", R"({"ExposureLight":{"Mode":2}})", "lightStrategy", kNone);
    row("image strategy 2 with the strategies", "image+exposure", R"({"ExposureLight":{"Mode":2}})", "lightStrategy",
        2);
    // Strategy 3 stays refused even with the exposure flag set.
    row("image strategy 3", "image+exposure", R"({"ExposureLight":{"Mode":3}})", "lightStrategy", kNone);
    // A mirror value past the box gives no index rather than a clamped one.
    row("image mirror past the box", "image", R"({"MinorMode":4})", "mirror", kNone);
    row("image mirror 1e300", "image", R"({"MinorMode":1e300})", "mirror", kNone);
    row("image wdr fraction", "image", R"({"WdrType":0.5})", "wdrMode", kNone);
    row("image wdr 1e300", "image", R"({"WdrType":1e300})", "wdrMode", kNone);
    row("image wdr string", "image", R"({"WdrType":"2"})", "wdrMode", kNone);
    // The white balance mode is matched exactly, so lower-case "auto" gives no value. A number or
    // a non-object WhiteBalance also gives none.
    row("image white balance case", "image", R"({"WhiteBalance":{"Mode":"auto"}})", "whiteBalance", kNone);
    row("image white balance number", "image", R"({"WhiteBalance":{"Mode":0}})", "whiteBalance", kNone);
    row("image white balance not an object", "image", R"({"WhiteBalance":"Auto"})", "whiteBalance", kNone);
    // Gains are clamped to 255 from above (300 gives 255). 1e300, or an array where the Gain
    // object belongs, gives no value.
    row("image gain over", "image", R"({"WhiteBalance":{"Gain":{"R":300}}})", "gainR", 255);
    row("image gain 1e300", "image", R"({"WhiteBalance":{"Gain":{"G":1e300}}})", "gainG", kNone);
    row("image gain array", "image", R"({"WhiteBalance":{"Gain":[1,2,3]}})", "gainB", kNone);
    row("image shutter unknown", "image", R"({"ShutterMode":11})", "shutter", kNone);
    // A backlight level of 0 and a scene of 0 give no value rather than an index.
    row("image backlight level 0", "image", R"({"LightCorrectLevel":0})", "backlightLevel", kNone);
    row("image scene 0", "image", R"({"Scene":0})", "scene", kNone);
    // Target brightness is clamped: 1000 gives 100.
    row("image target over", "image", R"({"AECompensation":{"Level":1000}})", "targetBrightness", 100);
    row("image sharpness fraction", "image", R"({"SharpnessLevel":50.5})", "sharpness", kNone);
    // −0.0 counts as the integer 0, unlike 50.5, which is refused.
    row("image agc negative zero", "image", R"({"GainMode":-0.0})", "agc", 0);

    // Effect values are read only from inside VideoEffect, so flat top-level keys give nothing.
    const char* effect = R"({"VideoEffect":{"Brightness":40,"Contrast":50,"Saturation":60,"Hue":70}})";
    row("effect brightness", "effect", effect, "brightness", 40);
    row("effect hue", "effect", effect, "hue", 70);
    row("effect hue 1e300", "effect", R"({"VideoEffect":{"Hue":1e300}})", "hue", kNone);
    // 3e9 is refused although it is a whole number, while saturation −20 is clamped to 0.
    row("effect contrast 3e9", "effect", R"({"VideoEffect":{"Contrast":3e9}})", "contrast", kNone);
    row("effect saturation negative", "effect", R"({"VideoEffect":{"Saturation":-20}})", "saturation", 0);
    row("effect flat", "effect", R"({"Brightness":40})", "brightness", kNone);

    // Font sizes map to font item indices: 30 gives 3, 15 gives 1, and 12 matches no size.
    const char* single = R"({"OSDLattice":{"MainStreamFontSize":30,"SubStreamFontSize":15,"EnableDateOSD":1,
        "DateOSDType":2,"DateOSDHourType":1,"TimeLocation":1,"Enable":0,"Text":"Gate 1","ChanNameLocation":4}})";
    row("single font main", "single", single, "fontMain", 3);
    row("single font sub", "single", single, "fontSub", 1);
    row("single time on", "single", single, "timeEnabled", true);
    row("single date format", "single", single, "dateFormat", 2);
    row("single hour format", "single", single, "hourFormat", 1);
    row("single time position", "single", single, "timePosition", 1);
    row("single title off", "single", single, "titleEnabled", false);
    row("single title", "single", single, "title", QStringLiteral("Gate 1"));
    row("single title position", "single", single, "titlePosition", 4);
    // A switch is on only for exactly 1: 2 and true read as off, and an absent switch gives no
    // value.
    row("single only 1 switches on", "single", R"({"OSDLattice":{"Enable":2}})", "titleEnabled", false);
    row("single true is not 1", "single", R"({"OSDLattice":{"Enable":true}})", "titleEnabled", false);
    row("single absent switch", "single", R"({"OSDLattice":{"Text":"x"}})", "titleEnabled", kNone);
    row("single flat", "single", R"({"Text":"x"})", "title", kNone);
    row("single font not a size", "single", R"({"OSDLattice":{"MainStreamFontSize":12}})", "fontMain", kNone);
    row("single font 1e300", "single", R"({"OSDLattice":{"MainStreamFontSize":1e300}})", "fontMain", kNone);
    row("single date format past", "single", R"({"OSDLattice":{"DateOSDType":3}})", "dateFormat", kNone);
    row("single hour format past", "single", R"({"OSDLattice":{"DateOSDHourType":2}})", "hourFormat", kNone);
    // Positions 0 and 5, or a position given as a string, give no value.
    row("single position 0 keeps", "single", R"({"OSDLattice":{"TimeLocation":0}})", "timePosition", kNone);
    row("single position 5", "single", R"({"OSDLattice":{"ChanNameLocation":5}})", "titlePosition", kNone);
    row("single position string", "single", R"({"OSDLattice":{"TimeLocation":"2"}})", "timePosition", kNone);

    // present depends only on MultiOSDLattice being an object; an array holding an object still
    // reads as absent.
    row("multi absent", "multi", "{}", "present", false);
    row("multi not an object", "multi", R"({"MultiOSDLattice":[{"Enable":1}]})", "present", false);
    row("multi present", "multi", R"({"MultiOSDLattice":{}})", "present", true);
    row("multi on", "multi", R"({"MultiOSDLattice":{"Enable":1,"Text":"a\nb","Location":3}})", "enabled", true);
    row("multi text", "multi", R"({"MultiOSDLattice":{"Enable":1,"Text":"a\nb","Location":3}})", "text",
        QStringLiteral("a\nb"));
    row("multi position", "multi", R"({"MultiOSDLattice":{"Location":3}})", "position", 3);
    row("multi text number", "multi", R"({"MultiOSDLattice":{"Text":5}})", "text", kNone);
    row("multi position -1", "multi", R"({"MultiOSDLattice":{"Location":-1}})", "position", kNone);

    // IoT font sizes map to indices as well (50 gives 5, 10 gives 0). A TimeOsd that is not an
    // object yields no switch.
    const char* iot = R"({"MainFontSize":50,"SubFontSize":10,"TimeOsd":{"Enable":1,"Format":1,"Location":2},
        "TitleOsd":{"Enable":1,"FirstTitle":"A","SecondTitle":"B","Location":3}})";
    row("iot font main", "iot", iot, "fontMain", 5);
    row("iot font sub", "iot", iot, "fontSub", 0);
    row("iot date format", "iot", iot, "dateFormat", 1);
    row("iot time position", "iot", iot, "timePosition", 2);
    row("iot second title", "iot", iot, "secondTitle", QStringLiteral("B"));
    row("iot title position", "iot", iot, "titlePosition", 3);
    row("iot time not an object", "iot", R"({"TimeOsd":1})", "timeEnabled", kNone);
    row("iot format past", "iot", R"({"TimeOsd":{"Format":3}})", "dateFormat", kNone);
    // A null Enable reads as off rather than absent, unlike a missing switch in the single-line
    // reader.
    row("iot title null switch", "iot", R"({"TitleOsd":{"Enable":null}})", "titleEnabled", false);

    // UseDhcp accepts a number or a bool. The string "1" and null read as false, and an absent key
    // gives no value. An IP address must be text, so a number is refused.
    const char* network = R"({"UseDhcp":0,"DVRIP":"192.168.77.10","DVRIPMask":"255.255.255.0",
        "GatewayIpAddr":"192.168.77.1","DnsServer1IpAddr":"8.8.8.8","DnsServer2IpAddr":"0.0.0.0"})";
    row("network usable", "network", network, "usable", true);
    row("network static", "network", network, "dhcp", false);
    row("network ip", "network", network, "ip", QStringLiteral("192.168.77.10"));
    row("network dns 2", "network", network, "dns2", QStringLiteral("0.0.0.0"));
    row("network dhcp bool", "network", R"({"UseDhcp":true})", "dhcp", true);
    row("network dhcp string", "network", R"({"UseDhcp":"1"})", "dhcp", false);
    row("network empty", "network", "{}", "usable", false);
    row("network dhcp absent", "network", R"({"DVRIP":"192.168.77.10"})", "dhcp", kNone);
    row("network dhcp null", "network", R"({"UseDhcp":null})", "dhcp", false);
    row("network ip number", "network", R"({"DVRIP":3232238858})", "ip", kNone);

    // adaptiveIp reads null as false and is absent only when the key is missing. Timeout is
    // clamped at 86400, but 1e300 and fractions are refused.
    row("onvif adaptive", "onvif", R"({"adaptiveIp":1,"Timeout":60})", "adaptiveIp", true);
    row("onvif adaptive bool", "onvif", R"({"adaptiveIp":false})", "adaptiveIp", false);
    row("onvif adaptive null", "onvif", R"({"adaptiveIp":null})", "adaptiveIp", false);
    row("onvif adaptive absent", "onvif", R"({"Timeout":60})", "adaptiveIp", kNone);
    row("onvif timeout", "onvif", R"({"adaptiveIp":1,"Timeout":60})", "timeout", 60);
    row("onvif timeout over", "onvif", R"({"Timeout":100000})", "timeout", 86400);
    row("onvif timeout 1e300", "onvif", R"({"Timeout":1e300})", "timeout", kNone);
    row("onvif timeout fraction", "onvif", R"({"Timeout":0.5})", "timeout", kNone);

    // Supported and Enable accept a bool or a number. A non-object HK reads both as false.
    row("hik supported", "third", R"({"HK":{"Supported":true,"Enable":0}})", "hikSupported", true);
    row("hik enabled", "third", R"({"HK":{"Supported":1,"Enable":true}})", "hikEnabled", true);
    row("hik not an object", "third", R"({"HK":true})", "hikSupported", false);
}

// Runs once per row: it builds the reader's map and checks the single named field against the
// row's expectation.
void TestConfigReplies::readers()
{
    QFETCH(QString, reader);
    QFETCH(QJsonObject, data);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const QVariantMap got = fields(reader, data);
    // For a kNone row the field must be missing from the map, and the failure message prints
    // whatever value was found.
    if (!expected.isValid()) {
        QVERIFY2(!got.contains(field), qPrintable(got.value(field).toString()));
        return;
    }
    QVERIFY2(got.contains(field), "no value");
    QCOMPARE(got.value(field), expected);
    // The same reply reads the same every time.
    QCOMPARE(fields(reader, data), got);
}

// The item lists tested here are the ones the readers turn reply values into indices for.
void TestConfigReplies::itemsAndRanges()
{
    // The boxes whose items a reply's index or data selects.
    QCOMPARE(R::ptz_reverse_items().size(), 4);
    QCOMPARE(R::light_control_items().size(), 5);
    QCOMPARE(R::shutter_items().size(), 21);
    QCOMPARE(R::font_items().size(), 6);
    // Both date format lists have the same length, so an index read for one is in range for the
    // other.
    QCOMPARE(R::date_format_items(true).size(), R::date_format_items(false).size());
    // twdr_item is the item whose data is 1, the WdrType value the +twdr rows send.
    QCOMPARE(R::twdr_item().data.toInt(), 1);
    // Only these six lists are checked for duplicate data; a duplicate would make a match by data
    // ambiguous.
    for (const R::Items* items : {&R::ptz_reverse_items(), &R::shutter_items(), &R::wdr_mode_items(),
                                  &R::white_balance_items(), &R::font_items(), &R::backlight_level_items()}) {
        // Data picks one item only.
        for (int i = 0; i < items->size(); ++i) {
            // Starting j after i compares each pair once; the 21 shutter items need 210
            // comparisons.
            for (int j = i + 1; j < items->size(); ++j)
                QVERIFY(items->at(i).data != items->at(j).data);
        }
    }
}

// Oversized or deeply nested replies must not yield values or exhaust the readers.
void TestConfigReplies::hugeRepliesStayBounded()
{
    // A reply with a huge array or deep nesting where numbers go.
    QJsonArray big;
    // A 100000-element array is placed where numbers are expected.
    for (int i = 0; i < 100000; ++i)
        big.append(i);
    QJsonObject deep{{QStringLiteral("Level"), big}};
    // Each pass nests the previous object under both Mode and Level. Walking every branch would
    // mean about 2^50 paths, so only fixed-key lookups can finish in reasonable time.
    for (int i = 0; i < 50; ++i)
        deep = QJsonObject{{QStringLiteral("Mode"), deep}, {QStringLiteral("Level"), deep}};
    // The array and nested objects go under keys that the image, effect and single-line OSD
    // readers look up.
    const QJsonObject data{{QStringLiteral("MinorMode"), big},      {QStringLiteral("AECompensation"), deep},
                           {QStringLiteral("ExposureLight"), deep}, {QStringLiteral("WhiteBalance"), deep},
                           {QStringLiteral("OSDLattice"), deep},    {QStringLiteral("VideoEffect"), deep}};
    // A default ImageAbility sets no capability.
    const R::Image image = R::image(data, R::ImageAbility());
    // A non-empty reply is still expected to count as usable even though none of its values can be
    // read.
    QVERIFY(image.usable);
    // None of these fields may come out with a value from the array or the nested objects.
    QVERIFY(!image.mirror && !image.targetBrightness && !image.lightStrategy && !image.whiteBalance);
    QVERIFY(!R::effect(data).brightness);
    QVERIFY(!R::singleline_osd(data).fontMain);
}

// Runs with a QCoreApplication only; nothing here needs widgets.
QTEST_GUILESS_MAIN(TestConfigReplies)
#include "test_configreplies.moc"
