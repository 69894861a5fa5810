// The video encode tab's logic: ability reports, the frame-rate refill, the
// current settings and the save.
#include "encodeability.h"
#include "public_translate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using Item = EncodeAbility::Item;

namespace {
// Parses a JSON literal from the test. A syntax error stops the run with qFatal instead of
// returning an empty object, which would look like a missing stream and could make the wrong rows
// pass.
QJsonObject json(const char* text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    return document.object();
}

QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

// Reduces a box to its texts so a whole box can be checked with one QCOMPARE.
QStringList texts_of(const QList<Item>& items)
{
    QStringList texts;
    for (const Item& item : items)
        texts.append(item.text);
    return texts;
}

// Companion to texts_of: the data each item carries, in box order.
QVariantList data_of(const QList<Item>& items)
{
    QVariantList data;
    for (const Item& item : items)
        data.append(item.data);
    return data;
}

// "1".."n", then the full-rate text.
QStringList fps_texts(int first, int last)
{
    // With last below first, the loop adds nothing and the list is just the full-rate text.
    // fps_texts(1, 0) relies on this.
    QStringList texts;
    for (int fps = first; fps <= last; ++fps)
        texts.append(QString::number(fps));
    texts.append(T("DeviceConfig.EncodeFull"));
    return texts;
}

// A report like a main stream's: four resolutions under "FpsRange" [1, 30].
const char* kMainReport = R"({
    "FpsRange": [1, 30],
    "Resolution": [["2560x1440", 17, 25], ["1920x1080", 6, 30], ["1280x720", 5, 60], ["640x360", 3, 15]],
    "VideoEncType": [["H.264", 2], ["H.265", 4]],
    "H264PROFILE": [["Baseline", 0], ["Main", 1], ["High", 2]],
    "BitrateType": [["CBR", 0], ["V B R", 1]],
    "Bitrate": [["512kbps", 512], ["1mbps", 1024], ["2mbps", 2048], ["4mbps", 4096], ["8mbps", 8192]]
})";

// A frame-rate box as the dialog keeps it.
struct FpsBox
{
    QList<Item> items;
    // -1 means nothing is selected, as in an empty combo box.
    int index = -1;
    // minFps and maxFps hold the range the items were last built from. follow() passes them back
    // so follow_resolution can tell whether the range changed.
    QVariant minFps;
    QVariant maxFps;

    // Returns the selected item's data, or an invalid QVariant when nothing is selected.
    QVariant current() const { return index >= 0 && index < items.size() ? items.at(index).data : QVariant(); }
    // Works as the dialog does. A refill replaces items, index and range together. With refill
    // false, the box keeps everything, including the operator's choice.
    void follow(const QVariant& resolution)
    {
        const EncodeAbility::FrameRateRefill refill =
            EncodeAbility::follow_resolution(resolution, current(), minFps, maxFps);
        if (!refill.refill)
            return;
        minFps = refill.minFps;
        maxFps = refill.maxFps;
        items = refill.items;
        index = refill.index;
    }
};
} // namespace

// The declaration lets Values be a QTest column type that saveData_data fills and QFETCH reads
// back.
Q_DECLARE_METATYPE(EncodeAbility::Values)

class TestEncodeAbility : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void report();
    void resolutions_data();
    void resolutions();
    void followResolution_data();
    void followResolution();
    void fullRateSurvivesEveryResolution();
    void rateAboveNewLimitFallsToFullRate();
    void bitrateKbps_data();
    void bitrateKbps();
    void bitrateRange_data();
    void bitrateRange();
    void select_data();
    void select();
    void saveData_data();
    void saveData();
    void saveChain_data();
    void saveChain();
    void fixedItems();
};

// The two checks make sure the catalogue look-up returns real text. Otherwise both sides of later
// comparisons could be equal empty strings and pass without testing anything.
void TestEncodeAbility::initTestCase()
{
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
    // Expectations below go through the same look-up; make sure it finds texts.
    QCOMPARE(T("DeviceConfig.EncodeFull"), QStringLiteral("Full frame rate"));
    QCOMPARE(T("DeviceConfig.Custom"), QStringLiteral("Custom"));
}

// The minimum and maximum rate come from FpsRange [1, 30]. Each bit-rate type name is turned into
// a catalogue text. The bit-rate range comes from the first and last names, not their data:
// "8mbps" gives 8 × 1000 = 8000, not 8192. The custom item, with data -1, is appended after the
// listed rates.
void TestEncodeAbility::report()
{
    const EncodeAbility ability(json(kMainReport));
    QVERIFY(!ability.empty());
    QCOMPARE(ability.min_fps(), 1);
    QCOMPARE(ability.max_fps(), 30);
    QCOMPARE(texts_of(ability.resolutions()), QStringList({"2560x1440", "1920x1080", "1280x720", "640x360"}));
    QCOMPARE(texts_of(ability.encode_types()), QStringList({"H.264", "H.265"}));
    QCOMPARE(data_of(ability.encode_types()), QVariantList({2, 4}));
    QCOMPARE(texts_of(ability.profiles()), QStringList({"Baseline", "Main", "High"}));
    QCOMPARE(data_of(ability.profiles()), QVariantList({0, 1, 2}));
    // Blanks leave the name before it becomes a key.
    QCOMPARE(texts_of(ability.bitrate_types()), QStringList({"Constant bit rate (CBR)", "Variable bit rate (VBR)"}));
    QCOMPARE(data_of(ability.bitrate_types()), QVariantList({0, 1}));
    QCOMPARE(texts_of(ability.bitrates()),
             QStringList({"512kbps", "1mbps", "2mbps", "4mbps", "8mbps", T("DeviceConfig.Custom")}));
    QCOMPARE(data_of(ability.bitrates()), QVariantList({512, 1024, 2048, 4096, 8192, -1}));
    QVERIFY(ability.has_bitrate_range());
    QCOMPARE(ability.bitrate_min(), 512);
    QCOMPARE(ability.bitrate_max(), 8000);
    QCOMPARE(ability.bitrates().last().data.toInt(), EncodeAbility::kCustomBitrate);
}

// Each resolution's data is [value, minimum, maximum]. The minimum is the stream's FpsRange
// minimum. The maximum is the lower of the resolution's own limit and the stream's maximum; for
// example, 720P with 60 under [1, 30] gives [5, 1, 30]. Without FpsRange, the minimum is 1 and the
// maximum is the resolution's own.
void TestEncodeAbility::resolutions_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVariantList>("data");
    QTest::newRow("own limit below the stream's") << QByteArray(R"({"FpsRange":[1,30],"Resolution":[["1080P",6,25]]})")
                                                  << QStringList{"1080P"} << QVariantList{QVariantList{6, 1, 25}};
    QTest::newRow("own limit above the stream's") << QByteArray(R"({"FpsRange":[1,30],"Resolution":[["720P",5,60]]})")
                                                  << QStringList{"720P"} << QVariantList{QVariantList{5, 1, 30}};
    QTest::newRow("stream minimum carried")
        << QByteArray(R"({"FpsRange":[5,20],"Resolution":[["D1",2,25],["CIF",1,10]]})") << QStringList{"D1", "CIF"}
        << QVariantList{QVariantList{2, 5, 20}, QVariantList{1, 5, 10}};
    QTest::newRow("no own limit: the stream's") << QByteArray(R"({"FpsRange":[1,15],"Resolution":[["VGA",3]]})")
                                                << QStringList{"VGA"} << QVariantList{QVariantList{3, 1, 15}};
    QTest::newRow("no FpsRange: the resolution's own")
        << QByteArray(R"({"Resolution":[["VGA",3,12]]})") << QStringList{"VGA"} << QVariantList{QVariantList{3, 1, 12}};
    // "A" is too short, "B", 7 and the object are not arrays, and "C" has a non-numeric value, so
    // only "D" remains.
    QTest::newRow("malformed entries skipped")
        << QByteArray(R"({"FpsRange":[1,30],"Resolution":[["A"],"B",7,["C","x",20],["D",9,20],{"E":1}]})")
        << QStringList{"D"} << QVariantList{QVariantList{9, 1, 20}};
    QTest::newRow("empty list") << QByteArray(R"({"FpsRange":[1,30],"Resolution":[]})") << QStringList{}
                                << QVariantList{};
    QTest::newRow("not an array") << QByteArray(R"({"FpsRange":[1,30],"Resolution":{"1080P":6}})") << QStringList{}
                                  << QVariantList{};
    QTest::newRow("missing stream") << QByteArray("{}") << QStringList{} << QVariantList{};
}

void TestEncodeAbility::resolutions()
{
    QFETCH(QByteArray, report);
    QFETCH(QStringList, names);
    QFETCH(QVariantList, data);
    const EncodeAbility ability(QJsonDocument::fromJson(report).object());
    QCOMPARE(texts_of(ability.resolutions()), names);
    QCOMPARE(data_of(ability.resolutions()), data);
    // empty() is true exactly when no resolution survived parsing.
    QCOMPARE(ability.empty(), names.isEmpty());
    // Whatever the report, the bit-rate box ends with the custom item.
    QCOMPARE(ability.bitrates().last(), Item({T("DeviceConfig.Custom"), -1}));
}

// Items run from the minimum to the maximum, then the full-rate item with data 0. A current rate
// inside the range keeps its position, rate minus minimum: 15 in 1..25 gives index 14. Full rate,
// no rate, or a rate above the maximum selects the last item. A rate below the minimum selects the
// first. No refill happens when the new range equals the old one.
void TestEncodeAbility::followResolution_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<int>("resolution"); // index into the report's resolutions
    QTest::addColumn<QVariant>("currentFps");
    QTest::addColumn<QVariant>("minFps");
    QTest::addColumn<QVariant>("maxFps");
    QTest::addColumn<bool>("refill");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("index");

    const QByteArray main(kMainReport);
    const QVariant none;
    QTest::newRow("first fill, 1..25 and full rate")
        << main << 0 << none << none << none << true << fps_texts(1, 25) << 25;
    QTest::newRow("full rate stays") << main << 0 << QVariant(0) << QVariant(1) << QVariant(30) << true
                                     << fps_texts(1, 25) << 25;
    QTest::newRow("rate kept at its position")
        << main << 0 << QVariant(15) << QVariant(1) << QVariant(30) << true << fps_texts(1, 25) << 14;
    QTest::newRow("the new maximum itself")
        << main << 0 << QVariant(25) << QVariant(1) << QVariant(30) << true << fps_texts(1, 25) << 24;
    QTest::newRow("rate above the new maximum: full rate")
        << main << 0 << QVariant(27) << QVariant(1) << QVariant(30) << true << fps_texts(1, 25) << 25;
    QTest::newRow("rate below the new minimum: first")
        << QByteArray(R"({"FpsRange":[5,30],"Resolution":[["1080P",6,20]]})") << 0 << QVariant(3) << QVariant(1)
        << QVariant(30) << true << fps_texts(5, 20) << 0;
    // Resolution 1 is 1920x1080, whose own 30 gives [6, 1, 30], the same range the box already
    // holds.
    QTest::newRow("same range: box left alone")
        << main << 1 << QVariant(12) << QVariant(1) << QVariant(30) << false << QStringList{} << -1;
    // Only the minimum changes, yet the box is refilled: 12 in 2..30 gives index 12 - 2 = 10.
    QTest::newRow("same maximum, other minimum")
        << QByteArray(R"({"FpsRange":[2,30],"Resolution":[["1080P",6,30]]})") << 0 << QVariant(12) << QVariant(1)
        << QVariant(30) << true << fps_texts(2, 30) << 10;
    // With no resolutions, value(0) yields an item without data, and follow_resolution refuses to
    // refill.
    QTest::newRow("missing stream") << QByteArray("{}") << 0 << QVariant(12) << QVariant(1) << QVariant(30) << false
                                    << QStringList{} << -1;
    QTest::newRow("empty resolution list") << QByteArray(R"({"FpsRange":[1,30],"Resolution":[]})") << 0 << QVariant(12)
                                           << none << none << false << QStringList{} << -1;
    QTest::newRow("resolution not an array") << QByteArray(R"({"FpsRange":[1,30],"Resolution":"1080P"})") << 0 << none
                                             << none << none << false << QStringList{} << -1;
    // 0 would be a second item with the full-rate item's data.
    QTest::newRow("minimum 0 starts at 1") << QByteArray(R"({"FpsRange":[0,5],"Resolution":[["QVGA",1,5]]})") << 0
                                           << QVariant(3) << none << none << true << fps_texts(1, 5) << 2;
    // The minimum 10 is above the resolution's maximum 5. The box holds only the full-rate item,
    // selected at index 0.
    QTest::newRow("no rate in range: full rate only")
        << QByteArray(R"({"FpsRange":[10,30],"Resolution":[["QVGA",1,5]]})") << 0 << QVariant(3) << none << none << true
        << fps_texts(1, 0) << 0;
    // The item list is capped at kFpsLimit, so a report near the int maximum cannot build a huge
    // box. Rate 30 still keeps index 29.
    QTest::newRow("garbled maximum is bounded")
        << QByteArray(R"({"FpsRange":[1,2000000000],"Resolution":[["QVGA",1,2000000000]]})") << 0 << QVariant(30)
        << none << none << true << fps_texts(1, EncodeAbility::kFpsLimit) << 29;
    // A rate past the cap falls to the full-rate item, which is at index kFpsLimit after items
    // 1..kFpsLimit.
    QTest::newRow("rate beyond the bound: full rate")
        << QByteArray(R"({"FpsRange":[1,2000000000],"Resolution":[["QVGA",1,2000000000]]})") << 0 << QVariant(1500)
        << none << none << true << fps_texts(1, EncodeAbility::kFpsLimit) << EncodeAbility::kFpsLimit;
}

void TestEncodeAbility::followResolution()
{
    QFETCH(QByteArray, report);
    QFETCH(int, resolution);
    QFETCH(QVariant, currentFps);
    QFETCH(QVariant, minFps);
    QFETCH(QVariant, maxFps);
    QFETCH(bool, refill);
    QFETCH(QStringList, texts);
    QFETCH(int, index);

    const EncodeAbility ability(QJsonDocument::fromJson(report).object());
    // An empty box has no current item: value() gives an item without data.
    const QVariant data = ability.resolutions().value(resolution).data;
    const EncodeAbility::FrameRateRefill result = EncodeAbility::follow_resolution(data, currentFps, minFps, maxFps);
    QCOMPARE(result.refill, refill);
    if (!refill)
        return;
    QCOMPARE(texts_of(result.items), texts);
    QCOMPARE(result.index, index);
    // The stored range is exactly the resolution's data, even where the items were capped or start
    // at 1 rather than at the stored minimum.
    QCOMPARE(result.minFps, data.toList().at(1).toInt());
    QCOMPARE(result.maxFps, data.toList().at(2).toInt());
    // Every rate item carries its number; the full-rate item carries 0.
    for (int i = 0; i + 1 < result.items.size(); ++i)
        QCOMPARE(result.items.at(i).data, QVariant(result.items.at(i).text.toInt()));
    QCOMPARE(result.items.last().data, QVariant(EncodeAbility::kFullRate));
}

// The first follow has no range and no current rate, so it fills 1..30 and selects full rate. Each
// resolution in the sequence changes the maximum (25, 30, 15, 30, 15, 25, 30, with 1280x720 capped
// at 30), so each step refills, and full rate must stay selected as the last item every time.
void TestEncodeAbility::fullRateSurvivesEveryResolution()
{
    const EncodeAbility ability(json(kMainReport));
    FpsBox box;
    box.follow(ability.resolutions().at(1).data);
    QCOMPARE(box.current(), QVariant(0));
    for (int i : {0, 2, 3, 1, 3, 0, 2}) {
        box.follow(ability.resolutions().at(i).data);
        QCOMPARE(box.index, box.items.size() - 1);
        QCOMPARE(box.items.at(box.index).text, T("DeviceConfig.EncodeFull"));
        QCOMPARE(box.minFps.toInt(), 1);
        QCOMPARE(box.maxFps.toInt(), ability.resolutions().at(i).data.toList().at(2).toInt());
    }
}

void TestEncodeAbility::rateAboveNewLimitFallsToFullRate()
{
    const EncodeAbility ability(json(kMainReport));
    FpsBox box;
    box.follow(ability.resolutions().at(1).data); // 1..30
    QCOMPARE(box.items.size(), 31);
    box.index = 19; // the operator picks 20
    QCOMPARE(box.current(), QVariant(20));
    box.follow(ability.resolutions().at(0).data); // 1..25 keeps 20
    QCOMPARE(box.current(), QVariant(20));
    box.follow(ability.resolutions().at(3).data); // 1..15 cannot
    QCOMPARE(box.current(), QVariant(0));
    box.follow(ability.resolutions().at(1).data); // and full rate stays
    QCOMPARE(box.current(), QVariant(0));
}

// Units ignore case and may follow a blank. "mbps" multiplies by 1000, fractions included. A bare
// number counts as kbps. A name without a leading non-negative number gives -1.
void TestEncodeAbility::bitrateKbps_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kbps");
    QTest::newRow("kbps") << "512kbps" << 512;
    QTest::newRow("mbps") << "8mbps" << 8000;
    QTest::newRow("upper case") << "8Mbps" << 8000;
    QTest::newRow("upper case kilo") << "768KBPS" << 768;
    QTest::newRow("blank before unit") << "512 kbps" << 512;
    QTest::newRow("fraction of mbps") << "1.5mbps" << 1500;
    QTest::newRow("bare number") << "2048" << 2048;
    QTest::newRow("unit only") << "kbps" << -1;
    QTest::newRow("words") << "high" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("negative") << "-5kbps" << -1;
}

void TestEncodeAbility::bitrateKbps()
{
    QFETCH(QString, name);
    QFETCH(int, kbps);
    QCOMPARE(EncodeAbility::bitrate_kbps(name), kbps);
}

// The range is the lower and higher of the first and last names only, in either order, as the
// "high to low" row shows. Middle steps and all item data are ignored. An unreadable end removes
// the range but keeps the items, and the item counts include the custom item.
void TestEncodeAbility::bitrateRange_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<bool>("hasRange");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("items"); // with the custom item
    QTest::newRow("512kbps to 8mbps") << QByteArray(R"({"Bitrate":[["512kbps",512],["1mbps",1024],["8mbps",8192]]})")
                                      << true << 512 << 8000 << 4;
    QTest::newRow("middle steps do not count")
        << QByteArray(R"({"Bitrate":[["256kbps",256],["99mbps",1],["2mbps",2048]]})") << true << 256 << 2000 << 4;
    QTest::newRow("one step") << QByteArray(R"({"Bitrate":[["1mbps",1024]]})") << true << 1000 << 1000 << 2;
    QTest::newRow("high to low") << QByteArray(R"({"Bitrate":[["4mbps",4096],["256kbps",256]]})") << true << 256 << 4000
                                 << 3;
    QTest::newRow("unreadable end") << QByteArray(R"({"Bitrate":[["512kbps",512],["max",0]]})") << false << 0 << 0 << 3;
    QTest::newRow("empty list: custom only") << QByteArray(R"({"Bitrate":[]})") << false << 0 << 0 << 1;
    QTest::newRow("missing stream") << QByteArray("{}") << false << 0 << 0 << 1;
    QTest::newRow("not an array") << QByteArray(R"({"Bitrate":"8mbps"})") << false << 0 << 0 << 1;
}

void TestEncodeAbility::bitrateRange()
{
    QFETCH(QByteArray, report);
    QFETCH(bool, hasRange);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, items);
    const EncodeAbility ability(QJsonDocument::fromJson(report).object());
    QCOMPARE(ability.has_bitrate_range(), hasRange);
    // Without a range, the bound getters are not checked.
    if (hasRange) {
        QCOMPARE(ability.bitrate_min(), min);
        QCOMPARE(ability.bitrate_max(), max);
    }
    QCOMPARE(ability.bitrates().size(), items);
    QCOMPARE(ability.bitrates().last(), Item({T("DeviceConfig.Custom"), -1}));
    // custom_bitrate identifies the appended item by its data, and is never true for the first
    // listed rate.
    QVERIFY(EncodeAbility::custom_bitrate(ability.bitrates().last().data));
    if (items > 1)
        QVERIFY(!EncodeAbility::custom_bitrate(ability.bitrates().first().data));
}

// Each index is a position in the box built from the report, or -1 when the setting is missing,
// wrongly typed or not offered. In the first row, Resolution 6 is 1920x1080 at index 1, and rate
// 25 in its 1..30 box is index 24. VideoBitrate 2048 is the third listed rate, so no custom value
// is set.
void TestEncodeAbility::select_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("currentResolution");
    // streamType, resolution, frameRate, encodeType, profile, bitrateType, bitrate, customBitrate, quality
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QString>("iFrameInterval");

    const QByteArray main(kMainReport);
    QTest::newRow("every key offered")
        << main
        << QByteArray(R"({"StreamType":1,"Resolution":6,"VideoFrameRate":25,"VideoEncType":4,"VideoH264Profile":2,)"
                      R"("IFrameInterval":50,"BitrateType":1,"VideoBitrate":2048,"PicQuality":2})")
        << -1 << QList<int>{1, 1, 24, 1, 2, 1, 2, -1, 2} << "50";
    // Resolution 17 is the first entry, and rate 10 in 1..25 is index 9. Bit rate 3000 is not
    // listed, so the custom item (index 5) is chosen and 3000 goes into the spin box.
    QTest::newRow("bit rate not offered: custom and the spin box")
        << main << QByteArray(R"({"Resolution":17,"VideoFrameRate":10,"VideoBitrate":3000})") << -1
        << QList<int>{-1, 0, 9, -1, -1, -1, 5, 3000, -1} << QString();
    QTest::newRow("custom with its value") << main << QByteArray(R"({"VideoBitrate":-1,"Bit":6000})") << -1
                                           << QList<int>{-1, -1, -1, -1, -1, -1, 5, 6000, -1} << QString();
    // Without "Bit", the custom item is still chosen, but the spin box value stays -1.
    QTest::newRow("custom without a value") << main << QByteArray(R"({"VideoBitrate":-1})") << -1
                                            << QList<int>{-1, -1, -1, -1, -1, -1, 5, -1, -1} << QString();
    // 640x360 has the range 1..15, so full rate is index 15. Rate 25, above 15, lands on the same
    // item.
    QTest::newRow("full rate") << main << QByteArray(R"({"Resolution":3,"VideoFrameRate":0})") << -1
                               << QList<int>{-1, 3, 15, -1, -1, -1, -1, -1, -1} << QString();
    QTest::newRow("rate above the resolution's: full rate")
        << main << QByteArray(R"({"Resolution":3,"VideoFrameRate":25})") << -1
        << QList<int>{-1, 3, 15, -1, -1, -1, -1, -1, -1} << QString();
    // Without a Resolution key, the rate is placed in the resolution box's current entry (640x360,
    // 1..15), so 12 gives 11. The resolution index itself stays -1.
    QTest::newRow("no resolution: the box's current one")
        << main << QByteArray(R"({"VideoFrameRate":12})") << 3 << QList<int>{-1, -1, 11, -1, -1, -1, -1, -1, -1}
        << QString();
    // An unknown resolution leaves no range, so the rate cannot be placed either.
    QTest::newRow("resolution not offered") << main << QByteArray(R"({"Resolution":99,"VideoFrameRate":12})") << -1
                                            << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1} << QString();
    QTest::newRow("values not offered")
        << main
        << QByteArray(R"({"StreamType":2,"VideoEncType":7,"VideoH264Profile":9,"BitrateType":2,"PicQuality":3})") << -1
        << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1} << QString();
    QTest::newRow("negative indexes") << main << QByteArray(R"({"StreamType":-1,"BitrateType":-1,"PicQuality":-1})")
                                      << -1 << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1} << QString();
    // Values of the wrong JSON type are not converted. The interval given as an object leaves
    // iFrameInterval null.
    QTest::newRow("wrong types") << main
                                 << QByteArray(R"({"StreamType":"1","Resolution":[6],"VideoBitrate":"2048",)"
                                               R"("IFrameInterval":{"v":1}})")
                                 << -1 << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1} << QString();
    QTest::newRow("interval as text") << main << QByteArray(R"({"IFrameInterval":"25"})") << -1
                                      << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1} << "25";
    // Even with a current resolution, a missing VideoFrameRate selects no rate.
    QTest::newRow("empty reply") << main << QByteArray("{}") << 0 << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1}
                                 << QString();
    // With no report, only the fixed stream-type box and the lone custom item exist. Any bit rate
    // then selects custom at index 0, with its value in the spin box.
    QTest::newRow("missing stream: only custom to offer")
        << QByteArray("{}") << QByteArray(R"({"StreamType":0,"Resolution":6,"VideoFrameRate":25,"VideoBitrate":2048})")
        << -1 << QList<int>{0, -1, -1, -1, -1, -1, 0, 2048, -1} << QString();
}

void TestEncodeAbility::select()
{
    QFETCH(QByteArray, report);
    QFETCH(QByteArray, settings);
    QFETCH(int, currentResolution);
    QFETCH(QList<int>, indexes);
    QFETCH(QString, iFrameInterval);
    const EncodeAbility ability(QJsonDocument::fromJson(report).object());
    const EncodeAbility::Selection s = ability.select(QJsonDocument::fromJson(settings).object(), currentResolution);
    const QList<int> got{s.streamTypeIndex,  s.resolutionIndex, s.frameRateIndex, s.encodeTypeIndex, s.profileIndex,
                         s.bitrateTypeIndex, s.bitrateIndex,    s.customBitrate,  s.qualityIndex};
    QCOMPARE(got, indexes);
    QCOMPARE(s.iFrameInterval, iFrameInterval);
    // QString's == treats null and empty strings as equal, so this separate check keeps "no
    // interval" apart from an empty one.
    QCOMPARE(s.iFrameInterval.isNull(), iFrameInterval.isNull());
    // A value in the spin box is only consistent if the selected bit-rate item is the custom one.
    if (s.bitrateIndex >= 0 && s.customBitrate >= 0)
        QCOMPARE(ability.bitrates().at(s.bitrateIndex).data, QVariant(EncodeAbility::kCustomBitrate));
}

void TestEncodeAbility::saveData_data()
{
    QTest::addColumn<int>("stream");
    QTest::addColumn<EncodeAbility::Values>("values");
    QTest::addColumn<QByteArray>("expected");

    // The resolution goes out as the first element of its data list, 6. The custom value 3000 is
    // dropped because the listed 2048 is selected.
    EncodeAbility::Values listed;
    listed.streamTypeIndex = 1;
    listed.resolution = QVariantList{6, 1, 30};
    listed.frameRate = 25;
    listed.encodeType = 4;
    listed.profile = 2;
    listed.iFrameInterval = QStringLiteral("50");
    listed.bitrateTypeIndex = 1;
    listed.bitrate = 2048;
    listed.customBitrate = 3000; // not sent with a listed rate
    listed.qualityIndex = 2;
    QTest::newRow("listed bit rate, no Bit")
        << 0 << listed
        << QByteArray(
               R"({"AbilityType":0,"StreamType":1,"Resolution":6,"VideoFrameRate":25,"VideoEncType":4,)"
               R"("VideoH264Profile":2,"IFrameInterval":50,"BitrateType":1,"VideoBitrate":2048,"PicQuality":2})");

    // A custom rate adds "Bit". AbilityType follows the stream argument. The interval text "025"
    // is sent as the number 25.
    EncodeAbility::Values custom = listed;
    custom.frameRate = 0;
    custom.bitrate = -1;
    custom.customBitrate = 3000;
    custom.iFrameInterval = QStringLiteral("025");
    QTest::newRow("custom bit rate with Bit")
        << 1 << custom
        << QByteArray(R"({"AbilityType":1,"StreamType":1,"Resolution":6,"VideoFrameRate":0,"VideoEncType":4,)"
                      R"("VideoH264Profile":2,"IFrameInterval":25,"BitrateType":1,"VideoBitrate":-1,"Bit":3000,)"
                      R"("PicQuality":2})");

    // An empty profile is sent as 0, and an interval that does not parse is sent as 0.
    EncodeAbility::Values empty = listed;
    empty.profile = QVariant(); // an H.265-only stream lists no profile
    empty.iFrameInterval = QStringLiteral("x");
    QTest::newRow("empty profile box, unreadable interval")
        << 0 << empty
        << QByteArray(R"({"AbilityType":0,"StreamType":1,"Resolution":6,"VideoFrameRate":25,"VideoEncType":4,)"
                      R"("VideoH264Profile":0,"IFrameInterval":0,"BitrateType":1,"VideoBitrate":2048,"PicQuality":2})");

    // Without a usable resolution, the whole request is an empty object, and the other fields are
    // not sent.
    EncodeAbility::Values noResolution = listed;
    noResolution.resolution = QVariant();
    QTest::newRow("no resolution: nothing to send") << 1 << noResolution << QByteArray("{}");
    noResolution.resolution = QVariantList{};
    QTest::newRow("empty resolution list: nothing to send") << 0 << noResolution << QByteArray("{}");
}

void TestEncodeAbility::saveData()
{
    QFETCH(int, stream);
    QFETCH(EncodeAbility::Values, values);
    QFETCH(QByteArray, expected);
    const QJsonObject data = EncodeAbility::save_data(stream, values);
    // The expected literal is parsed and written back compactly, so both sides go through the same
    // serialisation and key order.
    QCOMPARE(QJsonDocument(data).toJson(QJsonDocument::Compact),
             QJsonDocument::fromJson(expected).toJson(QJsonDocument::Compact));
    if (data.isEmpty())
        return;
    // Exactly these keys; "Bit" only beside a custom rate.
    QStringList keys{"AbilityType",      "StreamType",     "Resolution",  "VideoFrameRate", "VideoEncType",
                     "VideoH264Profile", "IFrameInterval", "BitrateType", "VideoBitrate"};
    // QJsonObject::keys() returns the keys sorted, so the list is sorted before comparing.
    if (data.value(QStringLiteral("VideoBitrate")).toInt() == EncodeAbility::kCustomBitrate)
        keys.append(QStringLiteral("Bit"));
    keys.append(QStringLiteral("PicQuality"));
    keys.sort();
    QCOMPARE(data.keys(), keys);
}

// A main-stream (0) success chains to the sub-stream (1) with no message. A sub-stream success
// ends the chain with the success text. Any nonzero status ends it with the failure text followed
// by that stream's name.
void TestEncodeAbility::saveChain_data()
{
    QTest::addColumn<int>("stream");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("next");
    QTest::addColumn<QString>("message");
    QTest::newRow("main accepted: sub next") << 0 << 0 << 1 << QString();
    QTest::newRow("sub accepted: success") << 1 << 0 << -1 << T("Public.SetSuccess");
    QTest::newRow("main unanswered") << 0 << 1 << -1 << T("Public.SetFail") + T("DeviceConfig.MainStream");
    QTest::newRow("main refused") << 0 << 5 << -1 << T("Public.SetFail") + T("DeviceConfig.MainStream");
    QTest::newRow("sub refused") << 1 << 7 << -1 << T("Public.SetFail") + T("DeviceConfig.SubStream");
}

void TestEncodeAbility::saveChain()
{
    QFETCH(int, stream);
    QFETCH(int, status);
    QFETCH(int, next);
    QFETCH(QString, message);
    const EncodeAbility::SaveStep step = EncodeAbility::save_step(stream, status);
    QCOMPARE(step.nextStream, next);
    QCOMPARE(step.message, message);
    // A message appears exactly when the chain stops.
    QCOMPARE(step.message.isEmpty(), next >= 0);
}

// The stream-type and quality boxes do not depend on any report. The failure texts are checked
// against literal English, so the joined catalogue texts read as a sentence. Only -1 counts as
// custom; an invalid QVariant does not.
void TestEncodeAbility::fixedItems()
{
    QCOMPARE(EncodeAbility::stream_type_items(),
             QList<Item>({{T("DeviceConfig.VideoStream"), 0}, {T("DeviceConfig.ComplexStream"), 1}}));
    QCOMPARE(
        EncodeAbility::quality_items(),
        QList<Item>({{T("DeviceConfig.Best"), 0}, {T("DeviceConfig.LessBest"), 1}, {T("DeviceConfig.Better"), 2}}));
    QCOMPARE(EncodeAbility::set_fail_text(0), QStringLiteral("Setting failed (main stream)"));
    QCOMPARE(EncodeAbility::set_fail_text(1), QStringLiteral("Setting failed (sub stream)"));
    QVERIFY(!EncodeAbility::custom_bitrate(QVariant()));
    QVERIFY(!EncodeAbility::custom_bitrate(512));
    QVERIFY(EncodeAbility::custom_bitrate(-1));
}

QTEST_GUILESS_MAIN(TestEncodeAbility)
#include "test_encodeability.moc"
