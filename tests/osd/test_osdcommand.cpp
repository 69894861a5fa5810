// The data objects of the three overlay commands: keys, their order, values,
// and the lattices they carry.
#include "osdtestsupport.h"
#include "public_osdcommand.h"

using namespace osdtest;

namespace {
// Order matters: check_lattice reads the data, byte count, width and height by position 0 to 3 in
// either list.
const QStringList kStandardLattice{"BytesArray", "BytesLength", "Width", "Height"};
const QStringList kIotLattice{"Data", "Length", "Width", "Height"};

// The debug line the multiline builder is expected to log for one stream: the widest line's
// advance, not rounded up to 8, and the font height + 1.
QByteArray multiline_log(const QString& text, int size)
{
    const QFontMetrics fm = metrics(size);
    int widest = 0;
    for (const QString& part : text.split(QLatin1Char('\n'), Qt::KeepEmptyParts))
        widest = std::max(widest, fm.horizontalAdvance(part));
    return QByteArray("iNameWidth ") + QByteArray::number(widest) + ", iHeight " + QByteArray::number(fm.height() + 1) +
           "\n";
}

// A lattice object against the reference painting of text at size.
void check_lattice(const OrderedJson& lattice, const QStringList& keys, const QString& text, int size, bool multiline,
                   int bufferSize)
{
    // Keys are compared as an ordered list, so a reordered lattice fails even with the right
    // values.
    QCOMPARE(lattice.keys(), keys);
    const Matrix expected = reference(text, size, multiline);
    // The length is the whole buffer, 10240 or 102400, not the matrix's width * height / 8.
    QCOMPARE(lattice.value(keys.at(1)).toInt(-1), bufferSize);
    QCOMPARE(lattice.value(keys.at(2)).toInt(-1), expected.width);
    QCOMPARE(lattice.value(keys.at(3)).toInt(-1), expected.height);
    // The base64 text must decode to exactly the buffer size.
    const QByteArray decoded = QByteArray::fromBase64(lattice.value(keys.at(0)).toString().toLatin1());
    QCOMPARE(decoded.size(), bufferSize);
    // The matrix fills the start of the buffer in the reference's bit order, and every byte after
    // it must be zero.
    QCOMPARE(decoded.left(expected.bits.size()), expected.bits);
    QCOMPARE(popcount(decoded.mid(expected.bits.size())), 0);
}

// A title with nothing to draw still has all four keys, holding an empty string and zeros; the
// fallback values differ from these, so a missing key fails.
void check_empty_lattice(const OrderedJson& lattice, const QStringList& keys)
{
    QCOMPARE(lattice.keys(), keys);
    QCOMPARE(lattice.value(keys.at(0)).toString(QStringLiteral("absent")), QString());
    QCOMPARE(lattice.value(keys.at(1)).toInt(-1), 0);
    QCOMPARE(lattice.value(keys.at(2)).toInt(-1), 0);
    QCOMPARE(lattice.value(keys.at(3)).toInt(-1), 0);
}
} // namespace

class TestOsdCommand : public QObject
{
    Q_OBJECT
private slots:
    void singleLineKeys_data();
    void singleLineKeys();
    void singleLineValues();
    void singleLineText();
    void singleLineEmptyTitle();
    void textLength_data();
    void textLength();
    void multiLineKeys_data();
    void multiLineKeys();
    void multiLineValues();
    void iotKeys_data();
    void iotKeys();
    void iotValues();
};

void TestOsdCommand::singleLineKeys_data()
{
    QTest::addColumn<int>("timeLocation");
    QTest::addColumn<int>("titleLocation");
    QTest::addColumn<QStringList>("keys");
    // A position of -1 drops its key: TimeLocation goes with timeLocation -1, ChanNameLocation
    // with titleLocation -1, and the other keys keep their order.
    QTest::newRow("both positions") << 1 << 4
                                    << QStringList{"EnableDateOSD",     "DateOSDType",      "DateOSDHourType",
                                                   "TimeLocation",      "Enable",           "Text",
                                                   "TextLength",        "ChanNameLocation", "MainStreamFontSize",
                                                   "SubStreamFontSize", "FontName",         "OSDLattice"};
    QTest::newRow("no time position")
        << -1 << 2
        << QStringList{
               "EnableDateOSD",    "DateOSDType",        "DateOSDHourType",   "Enable",   "Text",      "TextLength",
               "ChanNameLocation", "MainStreamFontSize", "SubStreamFontSize", "FontName", "OSDLattice"};
    QTest::newRow("no title position")
        << 3 << -1
        << QStringList{"EnableDateOSD", "DateOSDType",        "DateOSDHourType",   "TimeLocation", "Enable",    "Text",
                       "TextLength",    "MainStreamFontSize", "SubStreamFontSize", "FontName",     "OSDLattice"};
    QTest::newRow("no position") << -1 << -1
                                 << QStringList{
                                        "EnableDateOSD", "DateOSDType", "DateOSDHourType",    "Enable",
                                        "Text",          "TextLength",  "MainStreamFontSize", "SubStreamFontSize",
                                        "FontName",      "OSDLattice"};
}

void TestOsdCommand::singleLineKeys()
{
    QFETCH(int, timeLocation);
    QFETCH(int, titleLocation);
    QFETCH(QStringList, keys);
    // Positions come from the row; title and font sizes are fixed, so only the position keys vary
    // between rows.
    PUBLIC_SingleLineOsd osd;
    osd.timeLocation = timeLocation;
    osd.titleLocation = titleLocation;
    osd.title = QStringLiteral("A");
    osd.mainFontSize = 20;
    osd.subFontSize = 10;
    const OrderedJson data = PUBLIC_SingleLineOsdData(osd);
    QCOMPARE(data.keys(), keys);
    // The lattice object holds the main stream before the sub stream.
    QCOMPARE(data.object(QStringLiteral("OSDLattice")).keys(), (QStringList{"Main", "Sub"}));
}

void TestOsdCommand::singleLineValues()
{
    PUBLIC_SingleLineOsd osd;
    // Booleans are written as 1 and 0.
    osd.timeEnabled = true;
    osd.dateFormat = 2;
    osd.hourFormat = 1;
    osd.timeLocation = 3;
    osd.titleEnabled = false;
    // The title is disabled yet still written and painted: Enable 0 empties neither Text nor the
    // lattices.
    osd.title = QStringLiteral("IPC 测试 01");
    osd.titleLocation = 2;
    osd.mainFontSize = 32;
    osd.subFontSize = 15;
    const OrderedJson data = PUBLIC_SingleLineOsdData(osd);
    QCOMPARE(data.value(QStringLiteral("EnableDateOSD")).toInt(-1), 1);
    QCOMPARE(data.value(QStringLiteral("DateOSDType")).toInt(-1), 2);
    QCOMPARE(data.value(QStringLiteral("DateOSDHourType")).toInt(-1), 1);
    QCOMPARE(data.value(QStringLiteral("TimeLocation")).toInt(-1), 3);
    QCOMPARE(data.value(QStringLiteral("Enable")).toInt(-1), 0);
    QCOMPARE(data.value(QStringLiteral("Text")).toString(), osd.title);
    // Counts UTF-16 units: I, P, C, space, two CJK characters, space, 0 and 1 give 9.
    QCOMPARE(data.value(QStringLiteral("TextLength")).toInt(-1), 9);
    QCOMPARE(data.value(QStringLiteral("ChanNameLocation")).toInt(-1), 2);
    QCOMPARE(data.value(QStringLiteral("MainStreamFontSize")).toInt(-1), 32);
    QCOMPARE(data.value(QStringLiteral("SubStreamFontSize")).toInt(-1), 15);
    // FontName is the requested family, not the one fontconfig maps it to.
    QCOMPARE(data.value(QStringLiteral("FontName")).toString(), QStringLiteral("Microsoft YaHei"));
    const OrderedJson lattices = data.object(QStringLiteral("OSDLattice"));
    // Each stream is painted at its own point size into its own 10240-byte buffer.
    check_lattice(lattices.object(QStringLiteral("Main")), kStandardLattice, osd.title, 32, false, 10240);
    check_lattice(lattices.object(QStringLiteral("Sub")), kStandardLattice, osd.title, 15, false, 10240);
}

void TestOsdCommand::singleLineText()
{
    PUBLIC_SingleLineOsd osd;
    osd.timeEnabled = true;
    osd.dateFormat = 0;
    osd.hourFormat = 1;
    osd.timeLocation = 1;
    osd.titleEnabled = true;
    osd.title = QStringLiteral("IPC");
    osd.titleLocation = 4;
    osd.mainFontSize = 30;
    osd.subFontSize = 10;
    // Compared as text because the serialised key order and compact form are what is checked; the
    // base64 payloads are too long to spell out, so only the joins around them are matched.
    const QByteArray text = PUBLIC_SingleLineOsdData(osd).to_json();
    const QByteArray head = "{\"EnableDateOSD\":1,\"DateOSDType\":0,\"DateOSDHourType\":1,\"TimeLocation\":1,"
                            "\"Enable\":1,\"Text\":\"IPC\",\"TextLength\":3,\"ChanNameLocation\":4,"
                            "\"MainStreamFontSize\":30,\"SubStreamFontSize\":10,\"FontName\":\"Microsoft YaHei\","
                            "\"OSDLattice\":{\"Main\":{\"BytesArray\":\"";
    // On failure the first 400 bytes of output are shown.
    QVERIFY2(text.startsWith(head), text.left(400).constData());
    QVERIFY(text.contains("\",\"BytesLength\":10240,\"Width\":"));
    // Main's lattice object closes before Sub's opens.
    QVERIFY(text.contains("},\"Sub\":{\"BytesArray\":\""));
}

void TestOsdCommand::singleLineEmptyTitle()
{
    // An empty title is logged as one empty debug message per stream.
    QTest::ignoreMessage(QtDebugMsg, "");
    QTest::ignoreMessage(QtDebugMsg, "");
    PUBLIC_SingleLineOsd osd;
    osd.mainFontSize = 50;
    osd.subFontSize = 20;
    // The title is left empty; only a position and the font sizes are set.
    osd.titleLocation = 1;
    const OrderedJson data = PUBLIC_SingleLineOsdData(osd);
    // Text is written as an empty string, not omitted.
    QCOMPARE(data.value(QStringLiteral("Text")).toString(QStringLiteral("absent")), QString());
    QCOMPARE(data.value(QStringLiteral("TextLength")).toInt(-1), 0);
    const OrderedJson lattices = data.object(QStringLiteral("OSDLattice"));
    // Even with nothing drawn, both stream entries are present.
    QCOMPARE(lattices.keys(), (QStringList{"Main", "Sub"}));
    check_empty_lattice(lattices.object(QStringLiteral("Main")), kStandardLattice);
    check_empty_lattice(lattices.object(QStringLiteral("Sub")), kStandardLattice);
}

void TestOsdCommand::textLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::newRow("latin") << QStringLiteral("IPC-01") << 6;
    QTest::newRow("cjk") << QStringLiteral("测试") << 2;
    // U+1F600 is a surrogate pair, so A followed by it counts 3.
    QTest::newRow("outside the basic plane") << QStringLiteral("A\U0001F600") << 3;
}

void TestOsdCommand::textLength()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    // The same text goes through the single-line and multiline builders, which must count it the
    // same way.
    PUBLIC_SingleLineOsd single;
    single.title = text;
    single.mainFontSize = single.subFontSize = 10;
    QCOMPARE(PUBLIC_SingleLineOsdData(single).value(QStringLiteral("TextLength")).toInt(-1), length);
    PUBLIC_MultiLineOsd multi;
    multi.text = text;
    multi.mainFontSize = multi.subFontSize = 10;
    // The multiline builder logs once per stream; with both streams at 10 pt the two expected
    // messages are the same text.
    QTest::ignoreMessage(QtDebugMsg, multiline_log(text, 10).constData());
    QTest::ignoreMessage(QtDebugMsg, multiline_log(text, 10).constData());
    QCOMPARE(PUBLIC_MultiLineOsdData(multi).value(QStringLiteral("TextLength")).toInt(-1), length);
}

void TestOsdCommand::multiLineKeys_data()
{
    QTest::addColumn<int>("location");
    QTest::addColumn<QStringList>("keys");
    // Location is written only for a position other than -1.
    QTest::newRow("position") << 2 << QStringList{"Enable",
                                                  "Text",
                                                  "TextLength",
                                                  "Location",
                                                  "MainStreamFontSize",
                                                  "SubStreamFontSize",
                                                  "FontName",
                                                  "MultiOSDLattice"};
    QTest::newRow("no position")
        << -1 << QStringList{"Enable",   "Text",           "TextLength", "MainStreamFontSize", "SubStreamFontSize",
                             "FontName", "MultiOSDLattice"};
}

void TestOsdCommand::multiLineKeys()
{
    QFETCH(int, location);
    QFETCH(QStringList, keys);
    PUBLIC_MultiLineOsd osd;
    osd.text = QStringLiteral("A");
    osd.location = location;
    osd.mainFontSize = 20;
    osd.subFontSize = 10;
    // Each stream logs its own size: one message at 20 pt and one at 10 pt.
    QTest::ignoreMessage(QtDebugMsg, multiline_log(osd.text, 20).constData());
    QTest::ignoreMessage(QtDebugMsg, multiline_log(osd.text, 10).constData());
    const OrderedJson data = PUBLIC_MultiLineOsdData(osd);
    QCOMPARE(data.keys(), keys);
    QCOMPARE(data.object(QStringLiteral("MultiOSDLattice")).keys(), (QStringList{"Main", "Sub"}));
}

void TestOsdCommand::multiLineValues()
{
    PUBLIC_MultiLineOsd osd;
    osd.enabled = true;
    // Three lines with an empty middle one; the length is 6 + 1 + 1 + 3 = 11.
    osd.text = QStringLiteral("Line 1\n\n第三行");
    osd.location = 4;
    osd.mainFontSize = 40;
    osd.subFontSize = 20;
    QTest::ignoreMessage(QtDebugMsg, multiline_log(osd.text, 40).constData());
    QTest::ignoreMessage(QtDebugMsg, multiline_log(osd.text, 20).constData());
    const OrderedJson data = PUBLIC_MultiLineOsdData(osd);
    QCOMPARE(data.value(QStringLiteral("Enable")).toInt(-1), 1);
    QCOMPARE(data.value(QStringLiteral("Text")).toString(), osd.text);
    QCOMPARE(data.value(QStringLiteral("TextLength")).toInt(-1), 11);
    QCOMPARE(data.value(QStringLiteral("Location")).toInt(-1), 4);
    QCOMPARE(data.value(QStringLiteral("MainStreamFontSize")).toInt(-1), 40);
    QCOMPARE(data.value(QStringLiteral("SubStreamFontSize")).toInt(-1), 20);
    QCOMPARE(data.value(QStringLiteral("FontName")).toString(), QStringLiteral("Microsoft YaHei"));
    const OrderedJson lattices = data.object(QStringLiteral("MultiOSDLattice"));
    const OrderedJson main = lattices.object(QStringLiteral("Main"));
    // Multiline buffers are ten times larger, 102400 bytes, for both streams.
    check_lattice(main, kStandardLattice, osd.text, 40, true, 102400);
    check_lattice(lattices.object(QStringLiteral("Sub")), kStandardLattice, osd.text, 20, true, 102400);
    // Three lines, the empty one included, each font height + 1 at 40 pt.
    QCOMPARE(main.value(QStringLiteral("Height")).toInt(), 3 * (metrics(40).height() + 1));
    // Base64 of 102400 bytes: 102402 / 3 * 4 = 136536 characters.
    QCOMPARE(main.value(QStringLiteral("BytesArray")).toString().size(), 136536);
}

void TestOsdCommand::iotKeys_data()
{
    QTest::addColumn<int>("timeLocation");
    QTest::addColumn<int>("titleLocation");
    QTest::addColumn<QStringList>("timeKeys");
    QTest::addColumn<QStringList>("titleKeys");
    // TimeOsd holds Format and the position, TitleOsd both titles, the position and the lattices;
    // each Location is dropped at -1.
    QTest::newRow("positions") << 1 << 3 << QStringList{"Format", "Location"}
                               << QStringList{"FirstTitle", "SecondTitle", "Location", "Lattice"};
    QTest::newRow("no positions") << -1 << -1 << QStringList{"Format"}
                                  << QStringList{"FirstTitle", "SecondTitle", "Lattice"};
}

void TestOsdCommand::iotKeys()
{
    QFETCH(int, timeLocation);
    QFETCH(int, titleLocation);
    QFETCH(QStringList, timeKeys);
    QFETCH(QStringList, titleKeys);
    PUBLIC_IotOsd osd;
    osd.mainFontSize = 20;
    osd.subFontSize = 10;
    osd.timeLocation = timeLocation;
    osd.titleLocation = titleLocation;
    osd.firstTitle = QStringLiteral("A");
    osd.secondTitle = QStringLiteral("B");
    const OrderedJson data = PUBLIC_IotOsdData(osd);
    // The top level keeps the same four keys whatever the positions are.
    QCOMPARE(data.keys(), (QStringList{"MainFontSize", "SubFontSize", "TimeOsd", "TitleOsd"}));
    QCOMPARE(data.object(QStringLiteral("TimeOsd")).keys(), timeKeys);
    const OrderedJson title = data.object(QStringLiteral("TitleOsd"));
    QCOMPARE(title.keys(), titleKeys);
    const OrderedJson lattice = title.object(QStringLiteral("Lattice"));
    QCOMPARE(lattice.keys(), (QStringList{"Main", "Sub"}));
    for (const QString& stream : {QStringLiteral("Main"), QStringLiteral("Sub")}) {
        // Each stream carries one lattice per title, and these use Data and Length where the other
        // commands use BytesArray and BytesLength.
        QCOMPARE(lattice.object(stream).keys(), (QStringList{"FirstTitle", "SecondTitle"}));
        QCOMPARE(lattice.object(stream).object(QStringLiteral("FirstTitle")).keys(), kIotLattice);
        QCOMPARE(lattice.object(stream).object(QStringLiteral("SecondTitle")).keys(), kIotLattice);
    }
}

void TestOsdCommand::iotValues()
{
    PUBLIC_IotOsd osd;
    osd.mainFontSize = 30;
    osd.subFontSize = 15;
    osd.dateFormat = 1;
    osd.timeLocation = 2;
    osd.firstTitle = QStringLiteral("IPC 测试 01");
    osd.secondTitle = QString();
    osd.titleLocation = 3;
    // The empty second title is logged once per stream.
    QTest::ignoreMessage(QtDebugMsg, "");
    QTest::ignoreMessage(QtDebugMsg, "");
    const OrderedJson data = PUBLIC_IotOsdData(osd);
    QCOMPARE(data.value(QStringLiteral("MainFontSize")).toInt(-1), 30);
    QCOMPARE(data.value(QStringLiteral("SubFontSize")).toInt(-1), 15);
    const OrderedJson time = data.object(QStringLiteral("TimeOsd"));
    // Format carries dateFormat unchanged.
    QCOMPARE(time.value(QStringLiteral("Format")).toInt(-1), 1);
    QCOMPARE(time.value(QStringLiteral("Location")).toInt(-1), 2);
    const OrderedJson title = data.object(QStringLiteral("TitleOsd"));
    QCOMPARE(title.value(QStringLiteral("FirstTitle")).toString(), osd.firstTitle);
    // The empty second title stays as an empty string rather than being omitted.
    QCOMPARE(title.value(QStringLiteral("SecondTitle")).toString(QStringLiteral("absent")), QString());
    QCOMPARE(title.value(QStringLiteral("Location")).toInt(-1), 3);
    const OrderedJson lattice = title.object(QStringLiteral("Lattice"));
    // The lattice nests by stream first, then by title.
    check_lattice(lattice.object(QStringLiteral("Main")).object(QStringLiteral("FirstTitle")), kIotLattice,
                  osd.firstTitle, 30, false, 10240);
    check_lattice(lattice.object(QStringLiteral("Sub")).object(QStringLiteral("FirstTitle")), kIotLattice,
                  osd.firstTitle, 15, false, 10240);
    check_empty_lattice(lattice.object(QStringLiteral("Main")).object(QStringLiteral("SecondTitle")), kIotLattice);
    check_empty_lattice(lattice.object(QStringLiteral("Sub")).object(QStringLiteral("SecondTitle")), kIotLattice);

    // Both titles drawn: each keeps its own matrix although they are made in turn.
    osd.secondTitle = QStringLiteral("W");
    // Built again with a second title, so both titles are painted in one call.
    const OrderedJson both =
        PUBLIC_IotOsdData(osd).object(QStringLiteral("TitleOsd")).object(QStringLiteral("Lattice"));
    // The first title is checked again to show that painting the second did not overwrite its
    // matrix.
    check_lattice(both.object(QStringLiteral("Main")).object(QStringLiteral("FirstTitle")), kIotLattice, osd.firstTitle,
                  30, false, 10240);
    check_lattice(both.object(QStringLiteral("Main")).object(QStringLiteral("SecondTitle")), kIotLattice,
                  osd.secondTitle, 30, false, 10240);
    // The sub stream paints the second title at the sub size, 15 pt.
    check_lattice(both.object(QStringLiteral("Sub")).object(QStringLiteral("SecondTitle")), kIotLattice,
                  osd.secondTitle, 15, false, 10240);
}

OSD_TEST_MAIN(TestOsdCommand)
#include "test_osdcommand.moc"
