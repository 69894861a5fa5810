// Lattices: the process-wide buffers, Base64 of the whole buffer, empty
// lattices, the two key sets, and the ordered JSON objects they are kept in.
#include "osdtestsupport.h"
#include "public_osdlattice.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>

using namespace osdtest;

Q_DECLARE_METATYPE(PUBLIC_OsdBuffer)
Q_DECLARE_METATYPE(PUBLIC_OsdLatticeKeys)

namespace {
// True only for the multi-line buffer, the one kind for which a size debug line is expected and
// whose reference picture stacks lines.
bool is_multiline(PUBLIC_OsdBuffer buffer)
{
    return buffer == PUBLIC_OsdBuffer::MultiLine;
}

// Adds one row per buffer kind, four in all, so each data-driven test below runs once against
// every process-wide buffer.
void add_buffer_rows()
{
    QTest::addColumn<PUBLIC_OsdBuffer>("buffer");
    QTest::newRow("single-line") << PUBLIC_OsdBuffer::SingleLine;
    QTest::newRow("iot first title") << PUBLIC_OsdBuffer::IotFirstTitle;
    QTest::newRow("iot second title") << PUBLIC_OsdBuffer::IotSecondTitle;
    QTest::newRow("multi-line") << PUBLIC_OsdBuffer::MultiLine;
}

// Declares the debug line expected from the multi-line path, built from the widest line's advance
// and the font height plus one; for "ab\nW" it takes the larger advance of the two lines. QTest
// fails a test function when a declared message never arrives, so nothing is declared for the
// other buffers.
void expect_multiline_log(PUBLIC_OsdBuffer buffer, const QString& text, int size)
{
    if (!is_multiline(buffer))
        return;
    const QFontMetrics fm = metrics(size);
    int widest = 0;
    // KeepEmptyParts keeps blank lines, so they count as lines of width zero and do not vanish.
    for (const QString& part : text.split(QLatin1Char('\n'), Qt::KeepEmptyParts))
        widest = std::max(widest, fm.horizontalAdvance(part));
    QTest::ignoreMessage(QtDebugMsg, QByteArray("iNameWidth " + QByteArray::number(widest) + ", iHeight " +
                                                QByteArray::number(fm.height() + 1) + "\n")
                                         .constData());
}
} // namespace

class TestOsdLattice : public QObject
{
    Q_OBJECT
private slots:
    void buffers();
    void emptyTextGivesEmptyLattice_data();
    void emptyTextGivesEmptyLattice();
    void wholeBufferInBase64_data();
    void wholeBufferInBase64();
    void bufferClearedBeforeUse_data();
    void bufferClearedBeforeUse();
    void tooLargeGivesEmptyLattice();
    void latticeKeys_data();
    void latticeKeys();
    void orderedJsonKeepsOrder();
    void orderedJsonReplaceKeepsPlace();
    void orderedJsonText();
};

void TestOsdLattice::buffers()
{
    QCOMPARE(PUBLIC_OsdBufferSize(PUBLIC_OsdBuffer::SingleLine), 10240);
    QCOMPARE(PUBLIC_OsdBufferSize(PUBLIC_OsdBuffer::IotFirstTitle), 10240);
    QCOMPARE(PUBLIC_OsdBufferSize(PUBLIC_OsdBuffer::IotSecondTitle), 10240);
    QCOMPARE(PUBLIC_OsdBufferSize(PUBLIC_OsdBuffer::MultiLine), 102400);
    // Four separate blocks: the two IoT titles never share one.
    const QList<PUBLIC_OsdBuffer> all{PUBLIC_OsdBuffer::SingleLine, PUBLIC_OsdBuffer::IotFirstTitle,
                                      PUBLIC_OsdBuffer::IotSecondTitle, PUBLIC_OsdBuffer::MultiLine};
    // Every ordered pair of distinct buffers is checked, so each pair is tested in both
    // directions.
    for (const PUBLIC_OsdBuffer a : all) {
        for (const PUBLIC_OsdBuffer b : all) {
            if (a == b)
                continue;
            const unsigned char* pa = PUBLIC_OsdBufferData(a);
            const unsigned char* pb = PUBLIC_OsdBufferData(b);
            // The byte ranges [pa, pa+size) and [pb, pb+size) are disjoint exactly when one ends
            // at or before the other begins.
            QVERIFY(pa + PUBLIC_OsdBufferSize(a) <= pb || pb + PUBLIC_OsdBufferSize(b) <= pa);
        }
    }
}

void TestOsdLattice::emptyTextGivesEmptyLattice_data()
{
    add_buffer_rows();
}

void TestOsdLattice::emptyTextGivesEmptyLattice()
{
    QFETCH(PUBLIC_OsdBuffer, buffer);
    // An empty text is expected to print one empty debug line, on every buffer kind.
    QTest::ignoreMessage(QtDebugMsg, "");
    const PUBLIC_OsdLattice lattice = PUBLIC_MakeOsdLattice(QString(), 30, buffer);
    QVERIFY(lattice.base64.isEmpty());
    QCOMPARE(lattice.length, 0);
    QCOMPARE(lattice.width, 0);
    QCOMPARE(lattice.height, 0);
    // The JSON of an empty lattice still carries all four standard keys, with an empty string and
    // three zeros.
    const QJsonObject json = PUBLIC_OsdLatticeJson(lattice, PUBLIC_OsdLatticeKeys::Standard).to_object();
    // The "absent" default makes a missing or non-string key fail this comparison, so the key must
    // be present and hold text.
    QCOMPARE(json.value(QStringLiteral("BytesArray")).toString(QStringLiteral("absent")), QString());
    // Defaults of -1 likewise tell a missing key apart from a stored zero.
    QCOMPARE(json.value(QStringLiteral("BytesLength")).toInt(-1), 0);
    QCOMPARE(json.value(QStringLiteral("Width")).toInt(-1), 0);
    QCOMPARE(json.value(QStringLiteral("Height")).toInt(-1), 0);
}

void TestOsdLattice::wholeBufferInBase64_data()
{
    add_buffer_rows();
}

void TestOsdLattice::wholeBufferInBase64()
{
    QFETCH(PUBLIC_OsdBuffer, buffer);
    // Mixes ASCII, CJK and digits so both narrow and wide glyphs land in the bits.
    const QString text = QStringLiteral("IPC 测试 01");
    expect_multiline_log(buffer, text, 32);
    const PUBLIC_OsdLattice lattice = PUBLIC_MakeOsdLattice(text, 32, buffer);
    const int size = PUBLIC_OsdBufferSize(buffer);
    // length is the full buffer capacity, not the size of the drawn matrix: the whole buffer is
    // encoded.
    QCOMPARE(lattice.length, size);
    // 10240 and 102400 are both one more than a multiple of 3.
    QCOMPARE(lattice.base64.size(), (size + 2) / 3 * 4);
    // Worked out: 10240 bytes are 3413 full groups of three plus one byte, so (10240 + 2) / 3 =
    // 3414 groups of four characters, 13656; likewise 102400 gives 34134 groups, 136536.
    QCOMPARE(lattice.base64.size(), size == 10240 ? 13656 : 136536);
    // The one leftover byte in the last group encodes as two characters followed by two padding
    // signs.
    QVERIFY(lattice.base64.endsWith(QLatin1String("==")));

    // Base64 text is pure ASCII, so toLatin1 loses nothing before decoding.
    const QByteArray decoded = QByteArray::fromBase64(lattice.base64.toLatin1());
    QCOMPARE(decoded.size(), size);
    // The multi-line flag picks the reference's stacked-lines layout for the multi-line buffer
    // only.
    const Matrix expected = reference(text, 32, is_multiline(buffer));
    QCOMPARE(lattice.width, expected.width);
    QCOMPARE(lattice.height, expected.height);
    QCOMPARE(lattice.rowWidth, expected.width);
    // The drawn matrix sits at the start of the buffer, byte for byte.
    QCOMPARE(decoded.left(expected.bits.size()), expected.bits);
    // Every byte after the matrix must be zero, since those bytes go out in the Base64 too.
    QCOMPARE(popcount(decoded.mid(expected.bits.size())), 0);
    // The buffer itself still holds what was sent.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(PUBLIC_OsdBufferData(buffer)), size), decoded);
}

void TestOsdLattice::bufferClearedBeforeUse_data()
{
    add_buffer_rows();
}

void TestOsdLattice::bufferClearedBeforeUse()
{
    QFETCH(PUBLIC_OsdBuffer, buffer);
    // Leftovers of an earlier, larger text and stray bits everywhere.
    expect_multiline_log(buffer, QStringLiteral("WWWWWWWW"), 40);
    // The result is dropped; this call only fills the buffer with a wide, tall matrix that the
    // later, smaller one lies inside.
    PUBLIC_MakeOsdLattice(QStringLiteral("WWWWWWWW"), 40, buffer);
    // Offset 5000 lies past the small matrix but inside even the smallest 10240-byte buffer, so
    // these 64 bytes of 0xFF sit where only clearing can remove them.
    std::memset(PUBLIC_OsdBufferData(buffer) + 5000, 0xFF, 64);

    expect_multiline_log(buffer, QStringLiteral("."), 10);
    // A single dot at size 10 draws a tiny matrix, leaving nearly the whole buffer to be checked
    // for leftovers.
    const PUBLIC_OsdLattice lattice = PUBLIC_MakeOsdLattice(QStringLiteral("."), 10, buffer);
    const QByteArray decoded = QByteArray::fromBase64(lattice.base64.toLatin1());
    const Matrix expected = reference(QStringLiteral("."), 10, is_multiline(buffer));
    QCOMPARE(decoded.left(expected.bits.size()), expected.bits);
    // A zero popcount past the matrix shows that the earlier text and the stray bytes were both
    // wiped.
    QCOMPARE(popcount(decoded.mid(expected.bits.size())), 0);
}

void TestOsdLattice::tooLargeGivesEmptyLattice()
{
    // Forty wide letters at size 50 are meant to overflow the 10240-byte single-line buffer; the
    // check below guards that assumption if the font changes.
    const QString text(40, QLatin1Char('W'));
    const QFontMetrics fm = metrics(50);
    // Bytes needed: width rounded up to whole bytes, times rows, with one row more than the font
    // height; an advance of 1001 and a height of 59 give 1008 * 60 / 8 = 7560.
    const int needed = roundUp8(fm.horizontalAdvance(text)) * (fm.height() + 1) / 8;
    QVERIFY(needed > 10240);
    // The refusal is expected as a debug line comparing capacity with need, together with the same
    // empty line an empty text produces.
    QTest::ignoreMessage(QtDebugMsg, QByteArray("iBufSize 10240 < " + QByteArray::number(needed) + "\n").constData());
    QTest::ignoreMessage(QtDebugMsg, "");
    const PUBLIC_OsdLattice lattice = PUBLIC_MakeOsdLattice(text, 50, PUBLIC_OsdBuffer::SingleLine);
    // A refused draw yields the same all-empty lattice as an empty text.
    QVERIFY(lattice.base64.isEmpty());
    QCOMPARE(lattice.length, 0);
    QCOMPARE(lattice.width, 0);
    QCOMPARE(lattice.height, 0);
}

void TestOsdLattice::latticeKeys_data()
{
    QTest::addColumn<PUBLIC_OsdLatticeKeys>("keys");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("standard") << PUBLIC_OsdLatticeKeys::Standard
                              << QStringList{"BytesArray", "BytesLength", "Width", "Height"};
    // The Iot set renames only the data and length keys; width and height keep their names.
    QTest::newRow("iot") << PUBLIC_OsdLatticeKeys::Iot << QStringList{"Data", "Length", "Width", "Height"};
}

void TestOsdLattice::latticeKeys()
{
    QFETCH(PUBLIC_OsdLatticeKeys, keys);
    QFETCH(QStringList, names);
    // Built by hand, so the key mapping is checked apart from any rasterising.
    PUBLIC_OsdLattice lattice;
    lattice.base64 = QStringLiteral("AAAA");
    lattice.length = 10240;
    lattice.width = 96;
    lattice.height = 53;
    // rowWidth is set but must not appear: exactly four keys are compared.
    lattice.rowWidth = 96;
    const OrderedJson json = PUBLIC_OsdLatticeJson(lattice, keys);
    // keys() reports insertion order, so this fixes the order as data, length, width, height.
    QCOMPARE(json.keys(), names);
    QCOMPARE(json.value(names.at(0)).toString(), QStringLiteral("AAAA"));
    QCOMPARE(json.value(names.at(1)).toInt(), 10240);
    QCOMPARE(json.value(names.at(2)).toInt(), 96);
    QCOMPARE(json.value(names.at(3)).toInt(), 53);
}

void TestOsdLattice::orderedJsonKeepsOrder()
{
    OrderedJson inner;
    // insert returns the object itself, so calls chain; "z" before "a" goes against the
    // alphabetical order a plain QJsonObject reports.
    inner.insert(QStringLiteral("z"), 1).insert(QStringLiteral("a"), 2);
    OrderedJson outer;
    outer.insert(QStringLiteral("Zeta"), QStringLiteral("x"));
    outer.insert(QStringLiteral("Inner"), inner);
    outer.insert(QStringLiteral("Alpha"), true);
    QCOMPARE(outer.keys(), (QStringList{"Zeta", "Inner", "Alpha"}));
    // object() reads a nested object back with its own insertion order.
    QCOMPARE(outer.object(QStringLiteral("Inner")).keys(), (QStringList{"z", "a"}));
    // A key holding a non-object gives an empty object rather than failing.
    QVERIFY(outer.object(QStringLiteral("Zeta")).isEmpty());
    // A missing key gives an undefined value, as QJsonObject does.
    QVERIFY(outer.value(QStringLiteral("Missing")).isUndefined());
    QVERIFY(!outer.contains(QStringLiteral("Missing")));
    // to_object converts to a plain QJsonObject, nested levels included; the order is lost but the
    // content is kept.
    const QJsonObject plain = outer.to_object();
    QCOMPARE(plain.value(QStringLiteral("Inner")).toObject().value(QStringLiteral("a")).toInt(), 2);
    // value() on a nested key gives a QJsonValue whose object equals the converted child.
    QCOMPARE(outer.value(QStringLiteral("Inner")).toObject(), inner.to_object());
}

void TestOsdLattice::orderedJsonReplaceKeepsPlace()
{
    OrderedJson json;
    json.insert(QStringLiteral("a"), 1).insert(QStringLiteral("b"), 2).insert(QStringLiteral("c"), 3);
    OrderedJson nested;
    nested.insert(QStringLiteral("n"), 9);
    // Replacing an existing key, here with a nested object, keeps its position.
    json.insert(QStringLiteral("b"), nested);
    // Replacing with a value of another type also keeps "a" first.
    json.insert(QStringLiteral("a"), QStringLiteral("one"));
    QCOMPARE(json.keys(), (QStringList{"a", "b", "c"}));
    QCOMPARE(json.value(QStringLiteral("a")).toString(), QStringLiteral("one"));
    QCOMPARE(json.object(QStringLiteral("b")).value(QStringLiteral("n")).toInt(), 9);
    // A nested object replaced by a plain value is gone.
    json.insert(QStringLiteral("b"), 4);
    // Once "b" holds 4, the earlier nested object can no longer be read back through object().
    QVERIFY(json.object(QStringLiteral("b")).isEmpty());
    // to_json writes compact text with no spaces, keys in insertion order.
    QCOMPARE(json.to_json(), QByteArray("{\"a\":\"one\",\"b\":4,\"c\":3}"));
    // An object may take a copy of itself.
    json.insert(QStringLiteral("self"), json);
    QCOMPARE(json.to_json(), QByteArray("{\"a\":\"one\",\"b\":4,\"c\":3,\"self\":{\"a\":\"one\",\"b\":4,\"c\":3}}"));
}

void TestOsdLattice::orderedJsonText()
{
    OrderedJson inner;
    inner.insert(QStringLiteral("Text"), QStringLiteral("a\"b\\c\n测"));
    // A null QString is written as an empty string, not as null.
    inner.insert(QStringLiteral("Empty"), QString());
    OrderedJson json;
    json.insert(QStringLiteral("Width"), 96);
    json.insert(QStringLiteral("Inner"), inner);
    // An array passes through with its elements in order.
    json.insert(QStringLiteral("List"), QJsonArray{1, QStringLiteral("x")});
    // A default QJsonValue is null and is written as the bare word null.
    json.insert(QStringLiteral("Null"), QJsonValue());
    const QByteArray text = json.to_json();
    const QByteArray expected = "{\"Width\":96,\"Inner\":{\"Text\":\"a\\\"b\\\\c\\n" + QStringLiteral("测").toUtf8() +
                                "\",\"Empty\":\"\"},\"List\":[1,\"x\"],\"Null\":null}";
    QCOMPARE(text, expected);
    // The text parses back into the same object.
    QCOMPARE(QJsonDocument::fromJson(text).object(), json.to_object());
}

OSD_TEST_MAIN(TestOsdLattice)
#include "test_osdlattice.moc"
