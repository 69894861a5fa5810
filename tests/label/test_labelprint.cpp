// The TSC and Postek routes end to end: print_label loads the printer library,
// which sends its command stream to a raw port on the loopback address, where
// the test reads it back and compares it command by command. Also every result
// code of print_label.
#include "labelraster.h"
#include "labeltestsupport.h"

#include <QImage>
#include <QTemporaryDir>

using labeltest::Command;
using labeltest::item;
using labeltest::write_ini;

namespace {
const QString kSn = QStringLiteral("03001234567890123456");
const QString kQr = QStringLiteral("http://p2p.example.com/qr?sn=03001234567890123456&act=1");
const QString kIccid = QStringLiteral("89861122219041470996");
const QString kMac = QStringLiteral("C4:98:94:D0:00:C8");
// The GBK name of the SimHei face that both libraries receive.
const QString kFace = QStringLiteral("黑体");

// Builds the expected TSPL BITMAP command for one text item. It renders the text with the same
// LabelRaster calls and the same face, so the expected bytes can match the library's byte for
// byte. Only the text and the height vary between calls; the fixed fields and the final 1 are the
// same in every command.
QByteArray tspl_bitmap(int x, int y, const QString& text, int height)
{
    const QImage image = LabelRaster::render_text(text, kFace, height, 0, false, false, false);
    int widthBytes = 0;
    // pack_rows returns the packed row bytes and writes the bytes per row into widthBytes. That
    // value becomes the third field and the image height the fourth, and the raw rows follow
    // straight after the last comma.
    const QByteArray rows = LabelRaster::pack_rows(image, &widthBytes);
    return QStringLiteral("BITMAP %1,%2,%3,%4,1,").arg(x).arg(y).arg(widthBytes).arg(image.height()).toLatin1() + rows;
}

// Gives the Postek counterpart of tspl_bitmap. It is a GW command with the same position, width
// and height fields and no mode field, followed by the same packed rows.
QByteArray pplb_text(int x, int y, const QString& text, int height)
{
    const QImage image = LabelRaster::render_text(text, kFace, height, 0, false, false, false);
    int widthBytes = 0;
    const QByteArray rows = LabelRaster::pack_rows(image, &widthBytes);
    return QStringLiteral("GW%1,%2,%3,%4,").arg(x).arg(y).arg(widthBytes).arg(image.height()).toLatin1() + rows;
}

// Appends CRLF after every command, the last one included, so the result can be compared with the
// whole captured stream. An empty list gives an empty array.
QByteArray join(const QByteArrayList& commands)
{
    QByteArray out;
    for (const QByteArray& c : commands)
        out += c + "\r\n";
    return out;
}
} // namespace

// QtTest runs initTestCase once, then init and cleanup around every test function, and
// cleanupTestCase at the end. Every test therefore gets a new layout file, a new logo and a new
// listening printer.
class TestLabelPrint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void tscStream_data();
    void tscStream();
    void postekStream_data();
    void postekStream();
    void textBitmapsCarryInk();
    void graphicsShowTheirContent_data();
    void graphicsShowTheirContent();
    void contentThatWouldBreakTheCommand_data();
    void contentThatWouldBreakTheCommand();
    void barcodeOfEmptySerialIsSkipped();
    void damagedLayoutPrintsWhatItCan_data();
    void damagedLayoutPrintsWhatItCan();

    void resultCodes_data();
    void resultCodes();
    void missingLibraries();
    void unknownBrandPrintsNothing();
    void brandWithBothNamesTakesTsc();
    void missingLayoutStillSendsSetup();
    void printModeOutOfRange_data();
    void printModeOutOfRange();
    void junkFilePrintsDefaults();

private:
    // Points at the layout file inside the current temporary directory. It changes with each test
    // because init replaces m_dir.
    QString ini() const { return m_dir->filePath(QStringLiteral("label.ini")); }
    QString picture() const { return m_dir->filePath(QStringLiteral("logo.png")); }
    // The layout of the examples: 203 DPI, 40 x 20 mm labels 2 mm apart.
    void write_layout(const QString& brand, int printMode, const QList<QPair<QString, QVariant>>& extra = {});
    // Holds the layout items that write_layout saves. init fills them with the nine-item example,
    // and single tests replace them before calling write_layout.
    QList<QStringList> m_rows;
    // Kept in a unique_ptr so init can swap in a fresh directory for each test; the old directory
    // goes away when it is replaced.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Receives whatever the printer library sends to the loopback port. cleanup resets it, which
    // closes the port before the next test opens a new one.
    std::unique_ptr<labeltest::RawPrinterListener> m_printer;
};

// Runs once. It loads the English strings first, so prefixes such as "Serial number" come out as
// the tests expect. It then sets the library directory before init_print_dll, because that call
// loads the printer libraries from the directory set at that moment.
void TestLabelPrint::initTestCase()
{
    labeltest::load_english();
    PUBLIC_SetPrinterLibraryDir(QStringLiteral(LS_BIN_DIR));
    init_print_dll();
}

void TestLabelPrint::init()
{
    // A fresh directory for each test keeps layout files and logos from leaking between tests.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    PUBLIC_SetLabelFilePath(ini());
    // Draws a 16 x 8 logo whose left 8 columns are black and right 8 white.
    // graphicsShowTheirContent checks this split dot by dot, and postekStream checks the packed
    // form of it.
    QImage logo(16, 8, QImage::Format_RGB32);
    logo.fill(Qt::white);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            logo.setPixel(x, y, qRgb(0, 0, 0));
    }
    QVERIFY(logo.save(picture()));
    // The fields are type, x, y, width, height and text. The expected streams show how they map:
    // type 0 is the QR code at 8,8 with size 144; type 4 is the serial text at 160,16, 24 high;
    // type 2 is a 150 x 3 bar; type 5 is bar codes bound to "SN" or "CCID"; type 1 is a 20-high
    // text; type 3 is the picture; types 6 and 7 are the ICCID and MAC lines. The "demo" texts are
    // replaced by the real values at print time.
    m_rows = {
        item(0, 8, 8, 144, 144),           item(4, 160, 16, 24, 0, "SN:demo"),    item(2, 160, 60, 150, 3),
        item(5, 160, 80, 2, 60, "SN"),     item(5, 160, 150, 2, 40, "CCID"),      item(1, 10, 170, 20, 0, "Model X"),
        item(3, 280, 8, 16, 8, picture()), item(6, 10, 200, 16, 0, "ICCID:demo"), item(7, 10, 220, 16, 0, "MAC:demo")};
    // Opens the listener before exporting its port setting. LINESTATION_LABEL_PORT is how
    // print_label finds where to send the stream.
    m_printer = std::make_unique<labeltest::RawPrinterListener>();
    QVERIFY(m_printer->listen());
    qputenv("LINESTATION_LABEL_PORT", m_printer->port_setting().toUtf8());
}

void TestLabelPrint::cleanup()
{
    // missingLibraries changes this variable to other targets. Unsetting it here keeps those
    // targets out of the next test.
    qunsetenv("LINESTATION_LABEL_PORT");
    m_printer.reset();
}

void TestLabelPrint::cleanupTestCase()
{
    free_print_dll();
}

// Writes the configuration and m_rows with PUBLIC_WriteLabelFile, then overlays the extra keys
// through QSettings. The QSettings object is destroyed at the end of this function, which flushes
// the overrides before the caller runs print_label.
void TestLabelPrint::write_layout(const QString& brand, int printMode, const QList<QPair<QString, QVariant>>& extra)
{
    LabelPrintConfig cfg;
    cfg.brand = brand;
    // At 203 DPI one millimetre is 8 dots. The 336-dot column step used throughout is 42 mm, which
    // is a 40 mm label plus its 2 mm gap.
    cfg.dpi = 203;
    cfg.printMode = printMode;
    cfg.snShowEnglish = true;
    QVERIFY(PUBLIC_WriteLabelFile(ini(), cfg, m_rows));
    QSettings settings(ini(), QSettings::IniFormat);
    for (const auto& v : extra)
        settings.setValue(v.first, v.second);
}

void TestLabelPrint::tscStream_data()
{
    QTest::addColumn<int>("printMode");
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("iccid");
    QTest::addColumn<QString>("mac");
    // The SIZE width grows with the columns. One label gives 40 + 2 = 42 mm; two labels give 2 x
    // 40 + 2 = 82 mm.
    QTest::newRow("single row") << 0 << "SIZE 42 mm,20 mm" << true << kIccid << kMac;
    QTest::newRow("double row") << 1 << "SIZE 82 mm,20 mm" << true << kIccid << kMac;
    QTest::newRow("translated serial number prefix") << 0 << "SIZE 42 mm,20 mm" << false << kIccid << kMac;
    QTest::newRow("no ICCID") << 0 << "SIZE 42 mm,20 mm" << true << QString() << kMac;
    QTest::newRow("no MAC") << 0 << "SIZE 42 mm,20 mm" << true << kIccid << QString();
}

void TestLabelPrint::tscStream()
{
    QFETCH(int, printMode);
    QFETCH(QString, size);
    QFETCH(bool, english);
    QFETCH(QString, iccid);
    QFETCH(QString, mac);
    // Overrides the ShowEnglish value that write_layout stored through cfg.snShowEnglish. The
    // "translated" row can then turn it off without another layout writer.
    write_layout(QStringLiteral("TSC"), printMode, {{"SN/ShowEnglish", english}});
    QCOMPARE(print_label(kSn, kQr, iccid, mac), 0);
    const QByteArray stream = m_printer->take_stream();

    const QString snText = (english ? QStringLiteral("SN") : QStringLiteral("Serial number")) + ':' + kSn;
    // The setup commands come before any item: page size, the 2 mm gap, clear, speed and density.
    QByteArrayList expected{size.toLatin1(), "GAP 2 mm,0 mm", "CLS", "SPEED 3", "DENSITY 8"};
    // Emits every item once per column, and printMode 0 or 1 gives one or two columns. In column 1
    // every x is shifted by 336, so the QR code moves from 8 to 344.
    for (int c = 0; c <= printMode; ++c) {
        const int dx = 336 * c;
        // The X144 field comes from the QR item's size in m_rows.
        expected += QStringLiteral("QRCODE %1,8,L,6,A,0,M2,S3,X144,\"%2\"").arg(8 + dx).arg(kQr).toLatin1();
        expected += tspl_bitmap(160 + dx, 16, snText, 24);
        expected += QStringLiteral("BAR %1,60,150,3").arg(160 + dx).toLatin1();
        expected += QStringLiteral("BARCODE %1,80,\"128\",60,0,0,2,1,\"%2\"").arg(160 + dx).arg(kSn).toLatin1();
        // A bar code bound to an empty ICCID produces no command at all.
        if (!iccid.isEmpty())
            expected += QStringLiteral("BARCODE %1,150,\"128\",40,0,0,2,1,\"%2\"").arg(160 + dx).arg(iccid).toLatin1();
        expected += tspl_bitmap(10 + dx, 170, QStringLiteral("Model X"), 20);
        // no picture: TSC printers get none
        if (!iccid.isEmpty())
            expected += tspl_bitmap(10 + dx, 200, QStringLiteral("ICCID:") + iccid, 16);
        if (!mac.isEmpty())
            expected += tspl_bitmap(10 + dx, 220, QStringLiteral("MAC:") + mac, 16);
    }
    // Uses the default of one copy, because this layout sets no PrintNum.
    expected += "PRINT 1,1";

    bool ok = false;
    // split_commands cuts the stream into commands, keeping graphic rows apart from the command
    // text. ok turns false when the bytes cannot be split, and the first 200 bytes of the stream
    // are then shown.
    const QList<Command> got = labeltest::split_commands(stream, &ok);
    QVERIFY2(ok, stream.left(200).constData());
    // Checks the count first, so a missing or extra command fails here instead of as a misaligned
    // mismatch further down.
    QCOMPARE(labeltest::texts(got).size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(got.at(i).text + got.at(i).rows, expected.at(i));
    // The whole-stream check also covers the CRLF after each command and rules out stray bytes
    // between or after commands.
    QCOMPARE(stream, join(expected));
}

void TestLabelPrint::postekStream_data()
{
    QTest::addColumn<int>("printMode");
    QTest::addColumn<QByteArray>("width");
    QTest::addColumn<QString>("iccid");
    QTest::addColumn<QString>("mac");
    QTest::newRow("single row") << 0 << QByteArray("q320") << kIccid << kMac;
    QTest::newRow("double row") << 1 << QByteArray("q656") << kIccid << kMac;
    // A device without a SIM card or without a MAC address gets no empty line.
    QTest::newRow("no ICCID") << 0 << QByteArray("q320") << QString() << kMac;
    QTest::newRow("no MAC") << 0 << QByteArray("q320") << kIccid << QString();
    QTest::newRow("neither, double row") << 1 << QByteArray("q656") << QString() << QString();
}

void TestLabelPrint::postekStream()
{
    QFETCH(int, printMode);
    QFETCH(QByteArray, width);
    QFETCH(QString, iccid);
    QFETCH(QString, mac);
    // PrintNum 2 shows up as the final "P1,2", and PrintDarkness 11 as "D11".
    write_layout(QStringLiteral("Postek"), printMode, {{"Basic/PrintNum", 2}, {"Basic/PrintDarkness", 11}});
    QCOMPARE(print_label(kSn, kQr, iccid, mac), 0);
    const QByteArray stream = m_printer->take_stream();

    // These are the 203 DPI figures. The label height is 20 mm x 8 = 160 dots and the gap is 2 mm
    // x 8 = 16 dots. The width is q320 for one 40 mm label, or q656 for 82 mm across two columns.
    QByteArrayList expected{"N", "Q160,16", width, "D11", "R0,0"};
    for (int c = 0; c <= printMode; ++c) {
        const int dx = 336 * c;
        expected += QStringLiteral("b%1,8,Q,m2,s6,eH,\"%2\"").arg(8 + dx).arg(kQr).toLatin1();
        // Postek uses the "SN:" prefix here because the layout keeps ShowEnglish as cfg set it.
        expected += pplb_text(160 + dx, 16, QStringLiteral("SN:") + kSn, 24);
        expected += QStringLiteral("LO%1,60,150,3").arg(160 + dx).toLatin1();
        expected += QStringLiteral("B%1,80,0,1,2,0,60,N,\"%2\"").arg(160 + dx).arg(kSn).toLatin1();
        // The ICCID bar code goes with its content, as on every route.
        if (!iccid.isEmpty())
            expected += QStringLiteral("B%1,150,0,1,2,0,40,N,\"%2\"").arg(160 + dx).arg(iccid).toLatin1();
        expected += pplb_text(10 + dx, 170, QStringLiteral("Model X"), 20);
        // 16 x 8 dots, left half black: each row is one clear and one set byte.
        expected += QStringLiteral("GW%1,8,2,8,").arg(280 + dx).toLatin1() + QByteArray("\x00\xff", 2).repeated(8);
        if (!iccid.isEmpty())
            expected += pplb_text(10 + dx, 200, QStringLiteral("ICCID:") + iccid, 16);
        if (!mac.isEmpty())
            expected += pplb_text(10 + dx, 220, QStringLiteral("MAC:") + mac, 16);
    }
    // The copy count of 2 set through Basic/PrintNum is the second field.
    expected += "P1,2";
    bool ok = false;
    const QList<Command> got = labeltest::split_commands(stream, &ok);
    QVERIFY2(ok, stream.left(200).constData());
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(got.at(i).text + got.at(i).rows, expected.at(i));
    QCOMPARE(stream, join(expected));
}

void TestLabelPrint::textBitmapsCarryInk()
{
    // A double row gives 8 BITMAP commands, the four text items in each of the two columns.
    write_layout(QStringLiteral("TSC"), 1);
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), 0);
    bool ok = false;
    const QList<Command> got = labeltest::split_commands(m_printer->take_stream(), &ok);
    QVERIFY(ok);
    QList<Command> bitmaps;
    for (const Command& c : got) {
        if (c.text.startsWith("BITMAP "))
            bitmaps.append(c);
    }
    QCOMPARE(bitmaps.size(), 8);
    for (const Command& b : qAsConst(bitmaps)) {
        // The "BITMAP " prefix is seven characters long. After it the fields are x, y, width in
        // bytes, height and mode.
        const QList<QByteArray> f = b.text.mid(7).split(',');
        const int widthBytes = f.at(2).toInt();
        const int height = f.at(3).toInt();
        // The texts are 16 to 24 dots high, so any line height outside 16 to 63 means the
        // rendering went wrong.
        QVERIFY(height >= 16 && height < 64);
        QVERIFY(widthBytes >= 2);
        const int ink = labeltest::black_dots(b.rows);
        // Text covers a part of its box, never none and never all of it.
        QVERIFY2(ink > 20 && ink < widthBytes * 8 * height / 2, b.text.constData());
    }
    // The second label of the row is the first one moved by 336 dots.
    for (int i = 0; i < 4; ++i) {
        // Commands come column by column, so bitmap i in the first column pairs with bitmap i + 4
        // in the second.
        QCOMPARE(bitmaps.at(i).rows, bitmaps.at(i + 4).rows);
        const int x0 = bitmaps.at(i).text.mid(7).split(',').at(0).toInt();
        const int x1 = bitmaps.at(i + 4).text.mid(7).split(',').at(0).toInt();
        QCOMPARE(x1 - x0, 336);
    }
    // The serial number line is wider than the MAC line: the text is really drawn.
    QVERIFY(bitmaps.at(0).text.mid(7).split(',').at(2).toInt() > bitmaps.at(3).text.mid(7).split(',').at(2).toInt());
}

void TestLabelPrint::graphicsShowTheirContent_data()
{
    QTest::addColumn<QString>("brand");
    QTest::addColumn<int>("printMode");
    QTest::newRow("TSC BITMAP") << "TSC" << 0;
    QTest::newRow("TSC BITMAP, double row") << "TSC" << 1;
    QTest::newRow("Postek GW") << "Postek" << 0;
    QTest::newRow("Postek GW, double row") << "Postek" << 1;
}

// Every graphic read back dot by dot: a text against the same text painted here,
// the picture against the logo the test drew.
void TestLabelPrint::graphicsShowTheirContent()
{
    QFETCH(QString, brand);
    QFETCH(int, printMode);
    write_layout(brand, printMode);
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), 0);
    bool ok = false;
    const QList<Command> got = labeltest::split_commands(m_printer->take_stream(), &ok);
    QVERIFY(ok);

    struct Text
    {
        QString text;
        int height;
    };
    // Maps each text's position inside its column to its content and height. This way both columns
    // check against the same table.
    const QMap<QPair<int, int>, Text> texts{{{160, 16}, {QStringLiteral("SN:") + kSn, 24}},
                                            {{10, 170}, {QStringLiteral("Model X"), 20}},
                                            {{10, 200}, {QStringLiteral("ICCID:") + kIccid, 16}},
                                            {{10, 220}, {QStringLiteral("MAC:") + kMac, 16}}};
    const QPair<int, int> logoAt{280, 8};
    const bool tsc = brand == QLatin1String("TSC");
    int seen = 0;
    for (const Command& c : got) {
        // Only graphic commands are checked. TSC sends them as "BITMAP ", Postek as "GW".
        if (!c.text.startsWith(tsc ? "BITMAP " : "GW"))
            continue;
        ++seen;
        // Drops the command prefix, which is 7 characters for "BITMAP " and 2 for "GW".
        const QList<QByteArray> f = c.text.mid(tsc ? 7 : 2).split(',');
        const int x = f.value(0).toInt();
        // Recovers the column from x. For example, x = 496 gives column 1 and a position of 160
        // inside the column. This works because every item in the layout starts below x = 336.
        const int column = x / 336;
        const QPair<int, int> at{x - 336 * column, f.value(1).toInt()};
        const int widthBytes = f.value(2).toInt();
        const int height = f.value(3).toInt();
        const QImage decoded = labeltest::decode_rows(c.rows, widthBytes, height);
        QVERIFY2(!decoded.isNull(), c.text.constData());
        QVERIFY2(column <= printMode, c.text.constData());

        // Only the picture sits at 280,8, so its graphic is compared with the logo drawn in init
        // instead of with a text.
        if (at == logoAt) {
            QVERIFY(!tsc); // TSC printers get no pictures
            QCOMPARE(decoded.size(), QSize(16, 8));
            for (int y = 0; y < 8; ++y) {
                for (int dx = 0; dx < 16; ++dx)
                    QCOMPARE(decoded.pixel(dx, y) == qRgb(0, 0, 0), dx < 8);
            }
            continue;
        }
        // Any other graphic must sit at one of the four text positions.
        QVERIFY2(texts.contains(at), c.text.constData());
        const Text& expected = texts.value(at);
        QFont font(kFace);
        font.setPixelSize(expected.height);
        const QFontMetrics metrics(font);
        const QByteArray what = c.text + ' ' + expected.text.toUtf8();
        // The graphic is the text's box: its advance rounded up to whole bytes, one line high.
        QCOMPARE(widthBytes, (metrics.horizontalAdvance(expected.text) + 7) / 8);
        QCOMPARE(height, metrics.height());

        // Paints the same text here as a reference to compare the printed dots against.
        const QImage painted = labeltest::painted_text(expected.text, kFace, expected.height);
        const labeltest::Ink printed = labeltest::ink_of(decoded);
        const labeltest::Ink drawn = labeltest::ink_of(painted);
        // A reference with almost no ink would let the comparisons below pass without showing
        // anything.
        QVERIFY2(drawn.dots > 20, what.constData());
        // Painted another way (a top-left aligned box, not a baseline): close, not
        // necessarily equal to the dot.
        QVERIFY2(
            qAbs(printed.dots - drawn.dots) <= drawn.dots / 10,
            (what + QByteArray(" ink ") + QByteArray::number(printed.dots) + " vs " + QByteArray::number(drawn.dots))
                .constData());
        const QMargins edges(printed.box.left() - drawn.box.left(), printed.box.top() - drawn.box.top(),
                             printed.box.right() - drawn.box.right(), printed.box.bottom() - drawn.box.bottom());
        // Each edge of the inked box may differ from the reference by at most one dot.
        QVERIFY2(qAbs(edges.left()) <= 1 && qAbs(edges.top()) <= 1 && qAbs(edges.right()) <= 1 &&
                     qAbs(edges.bottom()) <= 1,
                 (what + QByteArray(" box off by ") + QByteArray::number(edges.left()) + ',' +
                  QByteArray::number(edges.top()) + ',' + QByteArray::number(edges.right()) + ',' +
                  QByteArray::number(edges.bottom()))
                     .constData());
        // The overlap is measured in both directions, so neither extra ink nor missing ink can
        // hide behind the other.
        const double printedOnDrawn = labeltest::ink_overlap(decoded, painted);
        const double drawnOnPrinted = labeltest::ink_overlap(painted, decoded);
        QVERIFY2(printedOnDrawn >= 0.9 && drawnOnPrinted >= 0.9,
                 (what + QByteArray(" overlap ") + QByteArray::number(printedOnDrawn) + " / " +
                  QByteArray::number(drawnOnPrinted))
                     .constData());
    }
    // Each column has four texts on TSC and four texts plus the logo on Postek. A Postek double
    // row therefore expects 2 x 5 = 10 graphics.
    QCOMPARE(seen, (printMode + 1) * (tsc ? 4 : 5));
}

void TestLabelPrint::contentThatWouldBreakTheCommand_data()
{
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("qr");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("qrCommand");
    const QString quoted = QStringLiteral("a\"b");
    // A quote in the content is escaped rather than refused, and the result stays 0. TSC carries
    // it as \[\"] inside the string; Postek puts a backslash before it.
    QTest::newRow("TSC quote") << "TSC" << quoted << 0 << QByteArray("QRCODE 8,8,L,6,A,0,M2,S3,X144,\"a\\[\"]b\"");
    QTest::newRow("Postek quote") << "Postek" << quoted << 0 << QByteArray("b8,8,Q,m2,s6,eH,\"a\\\"b\"");
    // A line break in the content returns -3 and leaves out the QR command. The rest of the label
    // is still printed.
    QTest::newRow("TSC line break") << "TSC"
                                    << "a\r\nPRINT 9,9" << -3 << QByteArray();
    QTest::newRow("Postek line break") << "Postek"
                                       << "a\r\nP9,9" << -3 << QByteArray();
    QTest::newRow("TSC too long") << "TSC" << QString(300, 'x') << -3 << QByteArray();
    // 218 characters are accepted while 300 are refused, so the TSC limit lies between the two.
    QTest::newRow("TSC longest that fits")
        << "TSC" << QString(254 - 36, 'x') << 0
        << QByteArray("QRCODE 8,8,L,6,A,0,M2,S3,X144,\"") + QByteArray(254 - 36, 'x') + '"';
    QTest::newRow("Postek too long") << "Postek" << QString(600, 'x') << -3 << QByteArray();
}

void TestLabelPrint::contentThatWouldBreakTheCommand()
{
    QFETCH(QString, brand);
    QFETCH(QString, qr);
    QFETCH(int, result);
    QFETCH(QByteArray, qrCommand);
    // Uses a QR item and a bar only. The bar shows that the rest of the label still prints when
    // the QR content is refused.
    m_rows = {item(0, 8, 8, 0, 0), item(2, 1, 2, 3, 4)};
    write_layout(brand, 0);
    QCOMPARE(print_label(kSn, qr, kIccid, kMac), result);
    bool ok = false;
    const QByteArrayList got = labeltest::texts(labeltest::split_commands(m_printer->take_stream(), &ok));
    QVERIFY(ok);
    // The rest of the label is printed, and nothing injected reaches the printer.
    QVERIFY(got.contains(brand == "TSC" ? QByteArray("BAR 1,2,3,4") : QByteArray("LO1,2,3,4")));
    // The print command still closes the stream, even when the result is -3.
    QCOMPARE(got.last(), brand == "TSC" ? QByteArray("PRINT 1,1") : QByteArray("P1,1"));
    QVERIFY(!got.contains("PRINT 9,9") && !got.contains("P9,9"));
    if (qrCommand.isEmpty()) {
        for (const QByteArray& c : got)
            QVERIFY2(!c.startsWith("QRCODE") && !c.startsWith("b"), c.constData());
    } else {
        QVERIFY2(got.contains(qrCommand), got.join('|').constData());
    }
}

void TestLabelPrint::barcodeOfEmptySerialIsSkipped()
{
    // Binds one bar code to the serial number and one to the ICCID, around a bar that is always
    // printed.
    m_rows = {item(5, 0, 0, 2, 40, "SN"), item(2, 1, 2, 3, 4), item(5, 0, 50, 2, 40, "CCID")};
    // Turning off the serial line and the QR use of the serial means an empty serial is not
    // refused with -1, as it is in resultCodes.
    write_layout(QStringLiteral("TSC"), 0, {{"SN/Show", false}, {"Qrcode/UseSN", false}});
    QCOMPARE(print_label(QString(), kQr, kIccid, kMac), 0);
    bool ok = false;
    const QByteArrayList got = labeltest::texts(labeltest::split_commands(m_printer->take_stream(), &ok));
    QVERIFY(ok);
    // mid(5) skips the five setup commands. No QR command follows, because the items hold no QR
    // code, and the serial bar code is dropped, leaving the bar, the ICCID bar code and the print
    // command.
    QCOMPARE(
        got.mid(5),
        QByteArrayList({"BAR 1,2,3,4", QStringLiteral("BARCODE 0,50,\"128\",40,0,0,2,1,\"%1\"").arg(kIccid).toLatin1(),
                        "PRINT 1,1"}));
}

void TestLabelPrint::damagedLayoutPrintsWhatItCan_data()
{
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("value");
    QTest::addColumn<int>("result");
    // Each list is stored as the Labels/5 entry, next to the single valid bar item.
    const QStringList noPicture{"3", "5", "5", "10", "10", "/nonexistent/logo.png"};
    const QStringList shortEntry{"1", "2", "3"};
    const QStringList unknownType{"9", "0", "0", "5", "5", ""};
    const QStringList negative{"2", "-5", "0", "5", "5", ""};
    QTest::newRow("Postek, picture missing") << "Postek"
                                             << "Labels/5" << noPicture << -3;
    // A missing picture costs Postek a -3. TSC never sends pictures, so it still returns 0.
    QTest::newRow("TSC, picture missing: never sent") << "TSC"
                                                      << "Labels/5" << noPicture << 0;
    QTest::newRow("Postek, short entry") << "Postek"
                                         << "Labels/5" << shortEntry << -3;
    QTest::newRow("TSC, short entry") << "TSC"
                                      << "Labels/5" << shortEntry << -3;
    QTest::newRow("TSC, unknown type") << "TSC"
                                       << "Labels/5" << unknownType << -3;
    QTest::newRow("Postek, negative position") << "Postek"
                                               << "Labels/5" << negative << -3;
    // A negative x makes Postek return -3, while TSC returns 0.
    QTest::newRow("TSC, negative position") << "TSC"
                                            << "Labels/5" << negative << 0;
}

void TestLabelPrint::damagedLayoutPrintsWhatItCan()
{
    QFETCH(QString, brand);
    QFETCH(QString, key);
    QFETCH(QStringList, value);
    QFETCH(int, result);
    m_rows = {item(2, 1, 2, 3, 4)};
    write_layout(brand, 0, {{key, value}});
    // The result may be -3, but every case still sends the valid bar and the print command.
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), result);
    bool ok = false;
    const QByteArrayList got = labeltest::texts(labeltest::split_commands(m_printer->take_stream(), &ok));
    QVERIFY(ok);
    QVERIFY(got.contains(brand == "TSC" ? QByteArray("BAR 1,2,3,4") : QByteArray("LO1,2,3,4")));
    QCOMPARE(got.last(), brand == "TSC" ? QByteArray("PRINT 1,1") : QByteArray("P1,1"));
}

void TestLabelPrint::resultCodes_data()
{
    QTest::addColumn<QString>("brand");
    QTest::addColumn<bool>("qrShow");
    QTest::addColumn<bool>("useSn");
    QTest::addColumn<bool>("snShow");
    QTest::addColumn<int>("printNum");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<QString>("qr");
    QTest::addColumn<bool>("reachesPrinter");
    QTest::addColumn<int>("result");
    // A serial that is needed but empty gives -1, and an empty QR text that is needed gives -2.
    // Neither sends anything to the printer.
    QTest::newRow("QR of serial, no serial") << "TSC" << true << true << false << 1 << "" << kQr << false << -1;
    QTest::newRow("serial shown, no serial") << "TSC" << false << false << true << 1 << "" << kQr << false << -1;
    QTest::newRow("QR text, none") << "TSC" << true << false << true << 1 << kSn << "" << false << -2;
    QTest::newRow("QR off, serial off: nothing needed") << "TSC" << false << false << false << 1 << ""
                                                        << "" << true << 0;
    QTest::newRow("TSC printed") << "TSC" << true << false << true << 1 << kSn << kQr << true << 0;
    // Zero copies on TSC returns 1, yet the stream is still sent, without a PRINT command.
    QTest::newRow("TSC no copies") << "TSC" << true << false << true << 0 << kSn << kQr << true << 1;
    // With UseSN the QR code takes the serial, so an empty QR text is no error.
    QTest::newRow("Postek printed") << "Postek" << true << true << true << 3 << kSn << "" << true << 0;
}

void TestLabelPrint::resultCodes()
{
    QFETCH(QString, brand);
    QFETCH(bool, qrShow);
    QFETCH(bool, useSn);
    QFETCH(bool, snShow);
    QFETCH(int, printNum);
    QFETCH(QString, sn);
    QFETCH(QString, qr);
    QFETCH(bool, reachesPrinter);
    QFETCH(int, result);
    m_rows = {item(2, 1, 1, 5, 5)};
    write_layout(brand, 0,
                 {{"Qrcode/Show", qrShow}, {"Qrcode/UseSN", useSn}, {"SN/Show", snShow}, {"Basic/PrintNum", printNum}});
    QCOMPARE(print_label(sn, qr, kIccid, kMac), result);
    // Waits the long timeout only when a stream is expected. Cases that send nothing finish after
    // the short wait.
    const QByteArray stream = m_printer->take_stream(reachesPrinter ? 10000 : 300);
    QCOMPARE(!stream.isEmpty(), reachesPrinter);
    // With copies to print the stream must end with the print command for that count. With none it
    // must hold no PRINT at all.
    if (printNum > 0 && reachesPrinter)
        QVERIFY(
            stream.endsWith(QByteArray(brand == "TSC" ? "PRINT 1," : "P1,") + QByteArray::number(printNum) + "\r\n"));
    else if (reachesPrinter)
        QVERIFY(!stream.contains("PRINT"));
}

void TestLabelPrint::missingLibraries()
{
    write_layout(QStringLiteral("TSC"), 0);
    // The temporary directory holds no printer libraries. After re-initialising, TSC reports 1 and
    // Postek reports its own missing-library code.
    PUBLIC_SetPrinterLibraryDir(m_dir->path());
    init_print_dll();
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), 1);
    write_layout(QStringLiteral("Postek"), 0);
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), int(kLabelPrintPostekMissing));
    // Restores the real library directory and reloads, so later tests find the libraries. Neither
    // failed call connected to the listener.
    PUBLIC_SetPrinterLibraryDir(QStringLiteral(LS_BIN_DIR));
    init_print_dll();
    QVERIFY(!m_printer->has_connection());

    // Libraries present, printer absent.
    qputenv("LINESTATION_LABEL_PORT", QFile::encodeName("file:" + m_dir->filePath("no/such/dir/out")));
    write_layout(QStringLiteral("TSC"), 0);
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), 1);
    write_layout(QStringLiteral("Postek"), 0);
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), 1);
    qputenv("LINESTATION_LABEL_PORT", "/dev/usb/lp-linestation-missing");
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), 1);
}

void TestLabelPrint::unknownBrandPrintsNothing()
{
    write_layout(QStringLiteral("Zebra"), 0);
    // An unknown brand still returns 0, but nothing connects to the printer.
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), 0);
    write_layout(QStringLiteral("tsc postek"), 0); // the brand test is case-sensitive
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), 0);
    QVERIFY(!m_printer->has_connection(300));
}

void TestLabelPrint::brandWithBothNamesTakesTsc()
{
    // A brand string that names both printers goes down the TSC route, which begins with SIZE.
    write_layout(QStringLiteral("Postek/TSC"), 0);
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), 0);
    QVERIFY(m_printer->take_stream().startsWith("SIZE 42 mm,20 mm\r\n"));
}

void TestLabelPrint::missingLayoutStillSendsSetup()
{
    // Without a layout file the defaults apply and no items are printed.
    QFile::remove(ini());
    // Defaults: Postek at 300 DPI, QR and serial number shown, no items.
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), 0);
    // At 300 DPI one millimetre is 12 dots. The 20 mm label is 240 dots high, the gap is 24, and
    // the 40 mm width is q480.
    QCOMPARE(m_printer->take_stream(), join({"N", "Q240,24", "q480", "D8", "R0,0", "P1,1"}));
}

void TestLabelPrint::printModeOutOfRange_data()
{
    QTest::addColumn<int>("printMode");
    QTest::addColumn<QByteArray>("size");
    QTest::addColumn<int>("bars");
    // A huge mode is clamped to three columns, 3 x 40 + 2 = 122 mm with three bars. A negative
    // mode falls back to one column.
    QTest::newRow("huge") << 100000 << QByteArray("SIZE 122 mm,20 mm") << 3;
    QTest::newRow("negative") << -4 << QByteArray("SIZE 42 mm,20 mm") << 1;
}

void TestLabelPrint::printModeOutOfRange()
{
    QFETCH(int, printMode);
    QFETCH(QByteArray, size);
    QFETCH(int, bars);
    m_rows = {item(2, 1, 2, 3, 4)};
    write_layout(QStringLiteral("TSC"), printMode);
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), 0);
    bool ok = false;
    const QByteArrayList got = labeltest::texts(labeltest::split_commands(m_printer->take_stream(), &ok));
    QVERIFY(ok);
    QCOMPARE(got.first(), size);
    // The trailing space counts BAR commands only, not BARCODE, so the count equals the number of
    // columns.
    QCOMPARE(int(std::count_if(got.begin(), got.end(), [](const QByteArray& c) { return c.startsWith("BAR "); })),
             bars);
}

void TestLabelPrint::junkFilePrintsDefaults()
{
    QFile file(ini());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The explicit length makes the write go past the embedded zero byte instead of stopping at
    // it.
    file.write(QByteArray("\xff\xfe[[[\x00\x01=\n=\n[Labels\n0=1,2\n[Basic]\nPrintNum=\x80\x81\n", 40));
    file.close();
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), 0);
    const QByteArray stream = m_printer->take_stream();
    // Even an unreadable file falls back to the Postek 300 DPI setup.
    QVERIFY2(stream.startsWith("N\r\nQ240,24\r\nq480\r\n"), stream.left(100).constData());
}

LABEL_TEST_MAIN(TestLabelPrint)
#include "test_labelprint.moc"
