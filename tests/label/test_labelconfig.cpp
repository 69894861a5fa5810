// label.ini: defaults, case-blind keys, item order, the writer's fixed form and
// what a damaged file reads as.
#include "labeltestsupport.h"

#include <QTemporaryDir>

using labeltest::item;
using labeltest::write_ini;

class TestLabelConfig : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void missingFileGivesDefaults();
    void derivedValues_data();
    void derivedValues();
    void designerSpellingIsFound_data();
    void designerSpellingIsFound();
    void exactSpellingWins();
    void itemsComeInStoreOrder();
    void roundTripThroughWriter();
    void writerDropsOtherKeys();
    void writerKeepsTextWithCommasAndChinese();
    void garbageValuesReadAsZero();
    void shortItemsAreLeftOut();
    void loadReplacesPreviousItems();
    void malformedFileReadsTheSameEveryTime_data();
    void malformedFileReadsTheSameEveryTime();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("label.ini")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLabelConfig::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Points load_label_config at this test's file, which is absent at first in the fresh
    // directory.
    PUBLIC_SetLabelFilePath(path());
}

void TestLabelConfig::missingFileGivesDefaults()
{
    // The output arguments are given non-default values first, so the checks show that the reader
    // resets them even when it returns false for a missing file.
    LabelPrintConfig cfg;
    cfg.brand = QStringLiteral("changed");
    QList<PUBLIC_LabelEntry> entries{{QStringLiteral("x"), {}}};
    QVERIFY(!PUBLIC_ReadLabelFile(path(), &cfg, &entries));
    QCOMPARE(cfg.universalPrint, false);
    QCOMPARE(cfg.brand, QStringLiteral("Postek"));
    QCOMPARE(cfg.dpi, 300);
    QCOMPARE(cfg.xOffset, 0.0);
    QCOMPARE(cfg.yOffset, 0.0);
    QCOMPARE(cfg.labelWidth, 40);
    QCOMPARE(cfg.labelHeight, 20);
    QCOMPARE(cfg.printMode, 0);
    QCOMPARE(cfg.paperSpacing, 2);
    QCOMPARE(cfg.printNum, 1);
    QCOMPARE(cfg.printDarkness, 8);
    QCOMPARE(cfg.qrShow, true);
    QCOMPARE(cfg.qrSize, 6);
    QCOMPARE(cfg.qrUseSN, false);
    QCOMPARE(cfg.snShow, true);
    QCOMPARE(cfg.snShowEnglish, false);
    QCOMPARE(cfg.snFontSize, 20);
    // These derived values follow the default DPI of 300, as the rows of derivedValues show.
    QCOMPARE(cfg.dotsPerMm, 12);
    QCOMPARE(cfg.qrAreaFactor, 29);
    QVERIFY(entries.isEmpty());

    // A stale item shows that load_label_config clears the list; it still returns 0 when the file
    // is missing.
    gLabelItems = {LabelItem()};
    QCOMPARE(load_label_config(), 0);
    QVERIFY(gLabelItems.isEmpty());
    QCOMPARE(gLabelPrintConfig.brand, QStringLiteral("Postek"));
}

void TestLabelConfig::derivedValues_data()
{
    QTest::addColumn<bool>("universal");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("layoutScale");
    QTest::addColumn<int>("qrFactor");
    QTest::addColumn<int>("dotsPerMm");
    QTest::addColumn<int>("qrAreaFactor");
    // Only 300 DPI has its own values; 600, like any other DPI, gets the 203 figures. Universal
    // printing fixes layoutScale at 10 and qrFactor at 1, while dotsPerMm and qrAreaFactor still
    // follow the DPI.
    QTest::newRow("203") << false << 203 << 8 << 24 << 8 << 24;
    QTest::newRow("300") << false << 300 << 12 << 29 << 12 << 29;
    QTest::newRow("600 behaves as 203") << false << 600 << 8 << 24 << 8 << 24;
    QTest::newRow("universal 300") << true << 300 << 10 << 1 << 12 << 29;
    QTest::newRow("universal 203") << true << 203 << 10 << 1 << 8 << 24;
}

void TestLabelConfig::derivedValues()
{
    QFETCH(bool, universal);
    QFETCH(int, dpi);
    QFETCH(int, layoutScale);
    QFETCH(int, qrFactor);
    QFETCH(int, dotsPerMm);
    QFETCH(int, qrAreaFactor);
    // Only these two keys are written; everything else takes its default.
    write_ini(path(), {{"Printer/UniversalPrint", universal}, {"Printer/DPI", dpi}});
    load_label_config();
    QCOMPARE(gLabelPrintConfig.layoutScale, layoutScale);
    QCOMPARE(gLabelPrintConfig.qrFactor, qrFactor);
    QCOMPARE(gLabelPrintConfig.dotsPerMm, dotsPerMm);
    QCOMPARE(gLabelPrintConfig.qrAreaFactor, qrAreaFactor);
}

void TestLabelConfig::designerSpellingIsFound_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("designer's Qrcode/Show") << "Qrcode/Show";
    QTest::newRow("reader's QrCode/Show") << "QrCode/Show";
    QTest::newRow("all lower case") << "qrcode/show";
}

void TestLabelConfig::designerSpellingIsFound()
{
    QFETCH(QString, key);
    // Section and key names match in any case, so each spelling used here is found.
    write_ini(
        path(),
        {{key, false}, {"QRCODE/USESN", true}, {"qrcode/size", 9}, {"printer/brand", "TSC"}, {"basic/labelwidth", 55}});
    load_label_config();
    QCOMPARE(gLabelPrintConfig.qrShow, false);
    QCOMPARE(gLabelPrintConfig.qrUseSN, true);
    QCOMPARE(gLabelPrintConfig.qrSize, 9);
    QCOMPARE(gLabelPrintConfig.brand, QStringLiteral("TSC"));
    QCOMPARE(gLabelPrintConfig.labelWidth, 55);
}

void TestLabelConfig::exactSpellingWins()
{
    // When a file holds one key in several spellings, the spelling the reader asks for wins:
    // Qrcode/Size gives 7, not 11, and QrCode/Show gives false, not true.
    write_ini(path(), {{"Qrcode/Size", 7}, {"qrcode/size", 11}, {"QrCode/Show", false}, {"Qrcode/Show", true}});
    LabelPrintConfig cfg;
    // A null entries pointer is accepted when only the settings are wanted.
    QVERIFY(PUBLIC_ReadLabelFile(path(), &cfg, nullptr));
    QCOMPARE(cfg.qrSize, 7);
    QCOMPARE(cfg.qrShow, false);
}

void TestLabelConfig::itemsComeInStoreOrder()
{
    QList<QStringList> rows;
    for (int i = 0; i < 12; ++i)
        rows.append(item(1, i, 0, 20, 0, QStringLiteral("t%1").arg(i)));
    QVERIFY(PUBLIC_WriteLabelFile(path(), LabelPrintConfig(), rows));

    QList<PUBLIC_LabelEntry> entries;
    QVERIFY(PUBLIC_ReadLabelFile(path(), nullptr, &entries));
    QStringList keys;
    for (const PUBLIC_LabelEntry& e : entries)
        keys.append(e.first);
    // Keys come back in string order, so 10 and 11 sort before 2, and load_label_config keeps that
    // order rather than sorting by number.
    QCOMPARE(keys, QStringList({"0", "1", "10", "11", "2", "3", "4", "5", "6", "7", "8", "9"}));

    load_label_config();
    QCOMPARE(gLabelItems.size(), 12);
    QStringList texts;
    for (const LabelItem& it : qAsConst(gLabelItems))
        texts.append(it.text);
    QCOMPARE(texts, QStringList({"t0", "t1", "t10", "t11", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"}));
    // The third item is t10, whose row had x = 10.
    QCOMPARE(gLabelItems.at(2).x, 10);
}

void TestLabelConfig::roundTripThroughWriter()
{
    LabelPrintConfig cfg;
    cfg.universalPrint = true;
    cfg.brand = QStringLiteral("TSC");
    cfg.dpi = 203;
    cfg.xOffset = 1.5;
    cfg.yOffset = -0.25;
    cfg.labelWidth = 50;
    cfg.labelHeight = 30;
    cfg.printMode = 2;
    cfg.paperSpacing = 3;
    cfg.printNum = 4;
    cfg.printDarkness = 12;
    cfg.qrShow = false;
    cfg.qrSize = 120;
    cfg.qrUseSN = true;
    cfg.snShow = false;
    cfg.snShowEnglish = true;
    cfg.snFontSize = 33;
    // One row for each item type from 0 to 7, so every kind passes through both the writer and the
    // loader.
    const QList<QStringList> rows{item(0, 0, 0, 120, 120),
                                  item(1, 10, 20, 25, 0, "Hello"),
                                  item(2, 5, 6, 300, 4),
                                  item(3, 7, 8, 90, 50, "/tmp/logo.png"),
                                  item(4, 1, 2, 33, 0, "SN:0300"),
                                  item(5, 3, 4, 2, 60, "SN"),
                                  item(6, 9, 9, 18, 0, "ICCID:8986"),
                                  item(7, 11, 12, 18, 0, "MAC:C4")};
    QVERIFY(PUBLIC_WriteLabelFile(path(), cfg, rows));

    // load_label_config reads the path set in init, the same file the writer just wrote.
    QCOMPARE(load_label_config(), 0);
    const LabelPrintConfig& got = gLabelPrintConfig;
    QCOMPARE(got.universalPrint, true);
    QCOMPARE(got.brand, QStringLiteral("TSC"));
    QCOMPARE(got.dpi, 203);
    QCOMPARE(got.xOffset, 1.5);
    QCOMPARE(got.yOffset, -0.25);
    QCOMPARE(got.labelWidth, 50);
    QCOMPARE(got.labelHeight, 30);
    QCOMPARE(got.printMode, 2);
    QCOMPARE(got.paperSpacing, 3);
    QCOMPARE(got.printNum, 4);
    QCOMPARE(got.printDarkness, 12);
    QCOMPARE(got.qrShow, false);
    QCOMPARE(got.qrSize, 120);
    QCOMPARE(got.qrUseSN, true);
    QCOMPARE(got.snShow, false);
    QCOMPARE(got.snShowEnglish, true);
    QCOMPARE(got.snFontSize, 33);
    QCOMPARE(gLabelItems.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const LabelItem& it = gLabelItems.at(i);
        // Each loaded item, turned back into strings, must equal the row it was written from, so
        // writer and loader agree field for field.
        QCOMPARE(QStringList({QString::number(it.type), QString::number(it.x), QString::number(it.y),
                              QString::number(it.width), QString::number(it.height), it.text}),
                 rows.at(i));
    }
    // The seventh field is the row's index, whatever the row carried.
    QList<PUBLIC_LabelEntry> entries;
    PUBLIC_ReadLabelFile(path(), nullptr, &entries);
    QCOMPARE(entries.at(3).second.value(6), QStringLiteral("3"));
}

void TestLabelConfig::writerDropsOtherKeys()
{
    // The file starts with a hand-added key, an item under index 7 and a non-default QR size.
    write_ini(path(), {{"Comment/Note", "hand-added"},
                       {"Labels/7", QStringList({"1", "0", "0", "20", "0", "old"})},
                       {"Qrcode/Size", 3}});
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::Append));
        // A section added as raw text, outside QSettings, must be dropped as well.
        file.write("\n[Extra]\nfoo=bar\n");
    }
    // The writer rewrites the whole file: only its fixed key set and the items given, numbered
    // again from 0.
    QVERIFY(PUBLIC_WriteLabelFile(path(), LabelPrintConfig(), {item(1, 1, 1, 20, 0, "new")}));

    QSettings ini(path(), QSettings::IniFormat);
    QStringList keys = ini.allKeys();
    keys.sort();
    QStringList expected{"Basic/LabelHeight",
                         "Basic/LabelWidth",
                         "Basic/PaperSpacing",
                         "Basic/PrintDarkness",
                         "Basic/PrintMode",
                         "Basic/PrintNum",
                         "Labels/0",
                         "OriginCorrect/XOffset",
                         "OriginCorrect/YOffset",
                         "Printer/Brand",
                         "Printer/DPI",
                         "Printer/UniversalPrint",
                         "Qrcode/Show",
                         "Qrcode/Size",
                         "Qrcode/UseSN",
                         "SN/FontSize",
                         "SN/Show",
                         "SN/ShowEnglish"};
    expected.sort();
    QCOMPARE(keys, expected);
    // The QR size is the default 6 from LabelPrintConfig, not the 3 the file held, so nothing is
    // merged from the old file.
    QCOMPARE(ini.value("Qrcode/Size").toInt(), 6);

    // What the designer wrote as Qrcode/Show is what the printing side asks as QrCode/Show.
    LabelPrintConfig hidden;
    hidden.qrShow = false;
    QVERIFY(PUBLIC_WriteLabelFile(path(), hidden, {}));
    // The raw text is read to see the section header as written, since QSettings would match it in
    // any case.
    QVERIFY(QString::fromUtf8([this] {
                QFile f(path());
                f.open(QIODevice::ReadOnly);
                return f.readAll();
            }())
                .contains(QStringLiteral("[Qrcode]")));
    load_label_config();
    QCOMPARE(gLabelPrintConfig.qrShow, false);
}

void TestLabelConfig::writerKeepsTextWithCommasAndChinese()
{
    // Comma, quotes, semicolon, equals sign and non-Latin characters in one text; each could be
    // taken for INI syntax or list separators.
    const QString text = QStringLiteral("型号, \"A\" ; B=1");
    QVERIFY(PUBLIC_WriteLabelFile(path(), LabelPrintConfig(), {item(1, 2, 3, 24, 0, text), item(2, 0, 0, 5, 5)}));
    load_label_config();
    QCOMPARE(gLabelItems.size(), 2);
    QCOMPARE(gLabelItems.at(0).text, text);
    QCOMPARE(gLabelItems.at(0).width, 24);
    // An item written without text reads back as an empty string.
    QCOMPARE(gLabelItems.at(1).text, QString());
}

void TestLabelConfig::garbageValuesReadAsZero()
{
    // Values that are not whole decimal numbers, such as 4O with a letter O, 3.5, 1e3 or 0x10,
    // read as 0. -7 is a valid number and is kept.
    write_ini(path(), {{"Printer/DPI", "lots"},
                       {"Basic/LabelWidth", "4O"},
                       {"Basic/PrintNum", "3.5"},
                       {"OriginCorrect/XOffset", "left"},
                       {"Qrcode/Size", ""},
                       {"Labels/0", QStringList({"x", "1e3", "", "0x10", "-7", "text"})}});
    QVERIFY(PUBLIC_ReadLabelFile(path(), nullptr, nullptr));
    load_label_config();
    QCOMPARE(gLabelPrintConfig.dpi, 0);
    // A DPI of 0 is not 300, so it takes the 203 DPI figure of 8 dots per mm.
    QCOMPARE(gLabelPrintConfig.dotsPerMm, 8);
    QCOMPARE(gLabelPrintConfig.labelWidth, 0);
    QCOMPARE(gLabelPrintConfig.printNum, 0);
    QCOMPARE(gLabelPrintConfig.xOffset, 0.0);
    QCOMPARE(gLabelPrintConfig.qrSize, 0);
    QCOMPARE(gLabelPrintConfig.labelHeight, 20); // absent keys keep their defaults
    QCOMPARE(gLabelItems.size(), 1);
    const LabelItem& it = gLabelItems.first();
    QCOMPARE(it.type, 0);
    QCOMPARE(it.x, 0);
    QCOMPARE(it.y, 0);
    QCOMPARE(it.width, 0);
    QCOMPARE(it.height, -7);
    QCOMPARE(it.text, QStringLiteral("text"));

    // Bytes that are not an INI file at all.
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The length is given explicitly so the embedded NUL byte is written instead of ending the
    // string.
    file.write(QByteArray("\xff\xfe[[[\x00\x01=\n=\n[Labels\n0=1,2\n", 24));
    file.close();
    load_label_config();
    // A file that cannot be parsed reads as defaults, here the 40 mm width.
    QCOMPARE(gLabelPrintConfig.labelWidth, 40);
}

void TestLabelConfig::shortItemsAreLeftOut()
{
    // Items with fewer than six fields are dropped and counted in gLabelSkippedEntries, as rows 1
    // to 3 are here. Row 4 is kept, because an empty sixth field still counts.
    write_ini(path(), {{"Labels/0", QStringList({"1", "2", "3", "20", "0", "kept"})},
                       {"Labels/1", QStringList({"1", "2", "3", "20", "0"})},
                       {"Labels/2", "2"},
                       {"Labels/3", QStringList()},
                       {"Labels/4", QStringList({"2", "1", "1", "9", "9", ""})}});
    load_label_config();
    QCOMPARE(gLabelItems.size(), 2);
    QCOMPARE(gLabelSkippedEntries, 3);
    QCOMPARE(gLabelItems.at(0).text, QStringLiteral("kept"));
    QCOMPARE(gLabelItems.at(1).type, 2);
    QCOMPARE(gLabelItems.at(1).height, 9);
}

void TestLabelConfig::loadReplacesPreviousItems()
{
    // Two items and then one: the second load must replace the list, not add to it.
    QVERIFY(PUBLIC_WriteLabelFile(path(), LabelPrintConfig(), {item(1, 0, 0, 20, 0, "a"), item(1, 0, 0, 20, 0, "b")}));
    load_label_config();
    QCOMPARE(gLabelItems.size(), 2);
    QVERIFY(PUBLIC_WriteLabelFile(path(), LabelPrintConfig(), {item(2, 0, 0, 1, 1)}));
    load_label_config();
    QCOMPARE(gLabelItems.size(), 1);
    QCOMPARE(gLabelItems.first().type, 2);
}

void TestLabelConfig::malformedFileReadsTheSameEveryTime_data()
{
    QTest::addColumn<QByteArray>("content");
    // The header [QrCodef is never closed, and the item rows have too few fields or quoted ones.
    QTest::newRow("header without its bracket")
        << QByteArray("[labels]\n0=1, 2, 3\n1=\"a,b\", x, 5, 6, 7, text\n[QrCodef\nshow=0\n");
    // A ';' starts a comment, even inside a header: the bracket after it is not read.
    QTest::newRow("comment inside a header")
        << QByteArray("[Labels]\n0=0, 10, 10, 120, 120, , 0\n[Label;s]\n1=1, 150, 20, 200, 30, SN:, 1\n");
}

void TestLabelConfig::malformedFileReadsTheSameEveryTime()
{
    // The store reports a format error only once it has parsed the file; a
    // second store on the same file is served from its cache without it. Read
    // before printing and again for every label, the file must read the same
    // each time: as defaults.
    QFETCH(QByteArray, content);
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // The read number goes into each failure message to show which read broke.
    for (int read = 1; read <= 3; ++read) {
        LabelPrintConfig config;
        // A non-default QR size and a stale entry show that every read resets its outputs instead
        // of leaving them.
        config.qrSize = -1;
        QList<PUBLIC_LabelEntry> entries{{QStringLiteral("stale"), {}}};
        QVERIFY2(!PUBLIC_ReadLabelFile(path(), &config, &entries), qPrintable(QString::number(read)));
        QVERIFY2(entries.isEmpty(), qPrintable(QString::number(read)));
        QCOMPARE(config.qrSize, LabelPrintConfig().qrSize);
    }
}

LABEL_TEST_MAIN(TestLabelConfig)
#include "test_labelconfig.moc"
