// The two overlay rasterisers: request checks, the size rules, the bit layout
// and the painted pixels against a reference painted here.
#include "osdtestsupport.h"
#include "public_osdraster.h"

#include <QFontInfo>

#include <vector>

using namespace osdtest;

namespace {
// A request over a zeroed buffer of its own.
struct Raster
{
    // Owns the bytes the request points into; the vector is never resized after construction, so
    // the pointer stays valid.
    std::vector<unsigned char> storage;
    // Its width, height and rowWidth are outputs that the rasteriser fills or resets.
    PUBLIC_OsdRasterRequest request;

    // A negative size clamps to an empty vector, while request.bufferSize keeps the raw value so
    // that invalid sizes still reach the code under test; fill lets a test tell written bytes from
    // untouched ones.
    Raster(int fontSize, int bufferSize, unsigned char fill = 0) : storage(size_t(std::max(bufferSize, 0)), fill)
    {
        request.fontSize = fontSize;
        request.buffer = storage.data();
        request.bufferSize = bufferSize;
    }
    QByteArray bytes(int count) const { return QByteArray(reinterpret_cast<const char*>(storage.data()), count); }
    // The matrix size in bytes: width bits per row times height rows, over eight; it is zero after
    // a refusal resets the outputs.
    QByteArray drawn() const { return bytes(request.width * request.height / 8); }
    // True when no byte of the whole storage, inside the matrix or past it, differs from fill.
    bool untouched(unsigned char fill = 0) const
    {
        return std::all_of(storage.begin(), storage.end(), [fill](unsigned char b) { return b == fill; });
    }
};

// Picks one of the two rasterisers so that the same rows run against both.
int run(bool multiline, const QString& text, PUBLIC_OsdRasterRequest* request)
{
    return multiline ? PUBLIC_GetFontDotmatrixMultiline(text, request) : PUBLIC_GetFontDotmatrix(text, request);
}

// The same size line the lattice tests expect from the multi-line path, returned for
// QTest::ignoreMessage.
QByteArray multiline_log(const QString& text, int size)
{
    const QFontMetrics fm = metrics(size);
    int widest = 0;
    for (const QString& part : text.split(QLatin1Char('\n'), Qt::KeepEmptyParts))
        widest = std::max(widest, fm.horizontalAdvance(part));
    return QByteArray("iNameWidth ") + QByteArray::number(widest) + ", iHeight " + QByteArray::number(fm.height() + 1) +
           "\n";
}

// The smallest run of 'W' at size that needs more than limit bytes.
QString text_needing_more_than(int limit, int size, int* needed)
{
    const QFontMetrics fm = metrics(size);
    QString text;
    do {
        // Adds one letter per pass and recomputes the need with the byte formula the debug line
        // reports.
        text.append(QLatin1Char('W'));
        *needed = roundUp8(fm.horizontalAdvance(text)) * (fm.height() + 1) / 8;
    } while (*needed <= limit);
    // The loop stops at the first run whose need passes limit, so every shorter run it tried fits;
    // needed holds the first value over the limit.
    return text;
}
} // namespace

class TestOsdRaster : public QObject
{
    Q_OBJECT
private slots:
    void familyIsMapped();
    void invalidRequest_data();
    void invalidRequest();
    void nothingToDraw_data();
    void nothingToDraw();
    void onePixelAdvanceGivesOneByteRow();
    void sizeRules_data();
    void sizeRules();
    void bufferTooSmall_data();
    void bufferTooSmall();
    void exactFitIsDrawn();
    void matchesReferencePainting_data();
    void matchesReferencePainting();
    void leftmostPixelIsBitSeven();
    void bitsAreOnlySet();
    void emptyLineCountsAsLine();
    void widestLineSetsWidth();
    void oneLineLikeSingleLine();
};

// Everything else relies on the shipped mapping being in effect.
void TestOsdRaster::familyIsMapped()
{
    // QFontInfo reports the family actually matched, not the one asked for, so a missing font
    // shows up here.
    QCOMPARE(QFontInfo(font(32)).family(), kMappedFamily);
}

void TestOsdRaster::invalidRequest_data()
{
    QTest::addColumn<bool>("multiline");
    QTest::addColumn<bool>("hasRequest");
    QTest::addColumn<bool>("hasBuffer");
    QTest::addColumn<int>("bufferSize");
    // Each of the four bad shapes runs against both rasterisers, eight rows in all.
    for (const bool multiline : {false, true}) {
        const char* kind = multiline ? "multi" : "single";
        QTest::addRow("%s: no request", kind) << multiline << false << true << 64;
        QTest::addRow("%s: no buffer", kind) << multiline << true << false << 64;
        QTest::addRow("%s: size 0", kind) << multiline << true << true << 0;
        QTest::addRow("%s: negative size", kind) << multiline << true << true << -8;
    }
}

void TestOsdRaster::invalidRequest()
{
    QFETCH(bool, multiline);
    QFETCH(bool, hasRequest);
    QFETCH(bool, hasBuffer);
    QFETCH(int, bufferSize);
    unsigned char storage[64] = {};
    PUBLIC_OsdRasterRequest request;
    request.fontSize = 20;
    request.buffer = hasBuffer ? storage : nullptr;
    request.bufferSize = bufferSize;
    // Outputs start non-zero so the test can see that a refusal resets them.
    request.width = 7;
    request.height = 7;
    request.rowWidth = 7;
    // -1 marks an unusable request, unlike the 0 returned for empty or oversized results.
    QCOMPARE(run(multiline, QStringLiteral("IPC"), hasRequest ? &request : nullptr), -1);
    // With no request there are no outputs to check.
    if (hasRequest) {
        QCOMPARE(request.width, 0);
        QCOMPARE(request.height, 0);
        QCOMPARE(request.rowWidth, 0);
    }
    // Even with a buffer pointer at hand, a size of 0 or -8 must stop every write.
    QVERIFY(std::all_of(std::begin(storage), std::end(storage), [](unsigned char b) { return b == 0; }));
}

void TestOsdRaster::nothingToDraw_data()
{
    QTest::addColumn<bool>("multiline");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fontSize");
    QTest::newRow("single: empty") << false << QString() << 20;
    QTest::newRow("multi: empty") << true << QString() << 20;
    // Two newlines make three empty lines: lines exist, but none has any width.
    QTest::newRow("multi: empty lines only") << true << QStringLiteral("\n\n") << 20;
    // A zero-width space is a character with no advance, so the text is non-empty yet nothing is
    // drawn.
    QTest::newRow("single: zero-width space") << false << QStringLiteral("\u200B") << 20;
    // Size 0 leaves nothing to draw, even for visible text.
    QTest::newRow("single: font size 0") << false << QStringLiteral("IPC") << 0;
}

void TestOsdRaster::nothingToDraw()
{
    QFETCH(bool, multiline);
    QFETCH(QString, text);
    QFETCH(int, fontSize);
    Raster r(fontSize, 10240);
    r.request.width = r.request.height = r.request.rowWidth = 5;
    // Nothing to draw counts as success, 0, not the -1 of a bad request.
    QCOMPARE(run(multiline, text, &r.request), 0);
    QCOMPARE(r.request.width, 0);
    QCOMPARE(r.request.height, 0);
    QCOMPARE(r.request.rowWidth, 0);
    QVERIFY(r.untouched());
}

void TestOsdRaster::onePixelAdvanceGivesOneByteRow()
{
    // A thin space is one pixel wide at some small size in any usable font.
    const QList<QChar> candidates{QChar(0x200A),     QChar(0x2009),    QChar(0x2006),   QChar(0x2008),
                                  QLatin1Char('\''), QLatin1Char('.'), QLatin1Char('|')};
    QString text;
    int size = 0;
    // Sizes rise from 1 and the search stops at the first size where some candidate advances
    // exactly one pixel; break leaves the inner loop, and the emptiness test ends the outer one.
    for (int s = 1; s <= 20 && text.isEmpty(); ++s) {
        for (const QChar c : candidates) {
            if (metrics(s).horizontalAdvance(c) == 1) {
                text = c;
                size = s;
                break;
            }
        }
    }
    // Fails with a message, instead of passing without checking anything, when no candidate is one
    // pixel wide.
    QVERIFY2(!text.isEmpty(), "no character one pixel wide");
    Raster r(size, 10240);
    QCOMPARE(PUBLIC_GetFontDotmatrix(text, &r.request), 0);
    // One pixel rounds up to 8, one whole byte per row.
    QCOMPARE(r.request.width, 8);
    QCOMPARE(r.request.rowWidth, 8);
    // Height is one more than the font's line height.
    QCOMPARE(r.request.height, metrics(size).height() + 1);
}

void TestOsdRaster::sizeRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fontSize");
    QTest::newRow("A 10") << QStringLiteral("A") << 10;
    QTest::newRow("IPC 15") << QStringLiteral("IPC") << 15;
    QTest::newRow("cjk 20") << QStringLiteral("测试") << 20;
    QTest::newRow("mixed 30") << QStringLiteral("WWW 01") << 30;
    QTest::newRow("descender 40") << QStringLiteral("Agjpq") << 40;
    QTest::newRow("title 50") << QStringLiteral("IPC 测试 01") << 50;
}

void TestOsdRaster::sizeRules()
{
    QFETCH(QString, text);
    QFETCH(int, fontSize);
    const QFontMetrics fm = metrics(fontSize);
    Raster r(fontSize, 10240);
    QCOMPARE(PUBLIC_GetFontDotmatrix(text, &r.request), 0);
    // Width rounds the advance up to a multiple of 8: an advance of 61 gives 64, and 64 stays 64.
    QCOMPARE(r.request.width, roundUp8(fm.horizontalAdvance(text)));
    QCOMPARE(r.request.width % 8, 0);
    QCOMPARE(r.request.rowWidth, r.request.width);
    // The extra row is added for every text, with descenders or without.
    QCOMPARE(r.request.height, fm.height() + 1);
    // Nothing beyond the matrix is written.
    const int used = r.request.width * r.request.height / 8;
    // Every matrix here is smaller than the 10240-byte buffer, so the tail must still read zero.
    QVERIFY(std::all_of(r.storage.begin() + used, r.storage.end(), [](unsigned char b) { return b == 0; }));
}

void TestOsdRaster::bufferTooSmall_data()
{
    QTest::addColumn<bool>("multiline");
    QTest::newRow("single") << false;
    QTest::newRow("multi") << true;
}

void TestOsdRaster::bufferTooSmall()
{
    QFETCH(bool, multiline);
    int needed = 0;
    // The shortest run of 'W' that overflows the single-line capacity at size 50.
    const QString text = text_needing_more_than(10240, 50, &needed);
    if (multiline)
        QTest::ignoreMessage(QtDebugMsg, multiline_log(text, 50).constData());
    QTest::ignoreMessage(QtDebugMsg, QByteArray("iBufSize 10240 < " + QByteArray::number(needed) + "\n").constData());
    Raster r(50, 10240);
    // An overflow returns 0 like an empty text, with zeroed outputs and no byte written.
    QCOMPARE(run(multiline, text, &r.request), 0);
    QCOMPARE(r.request.width, 0);
    QCOMPARE(r.request.height, 0);
    QVERIFY(r.untouched());
}

void TestOsdRaster::exactFitIsDrawn()
{
    int needed = 0;
    const QString text = text_needing_more_than(10240, 50, &needed);
    // A buffer of exactly the need is accepted: only a capacity below the need is refused.
    Raster fits(50, needed);
    QCOMPARE(PUBLIC_GetFontDotmatrix(text, &fits.request), 0);
    // The matrix fills this buffer to its last byte.
    QCOMPARE(fits.request.width * fits.request.height / 8, needed);
    QVERIFY(popcount(fits.drawn()) > 0);

    // One byte short is refused with the capacity-against-need debug line.
    QTest::ignoreMessage(
        QtDebugMsg, QByteArray("iBufSize " + QByteArray::number(needed - 1) + " < " + QByteArray::number(needed) + "\n")
                        .constData());
    Raster shortByOne(50, needed - 1);
    QCOMPARE(PUBLIC_GetFontDotmatrix(text, &shortByOne.request), 0);
    QCOMPARE(shortByOne.request.width, 0);
    // Not even part of the matrix was written before the refusal.
    QVERIFY(shortByOne.untouched());
}

void TestOsdRaster::matchesReferencePainting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fontSize");
    QTest::newRow("title 32") << QStringLiteral("IPC 测试 01") << 32;
    QTest::newRow("small 10") << QStringLiteral("Cam-7 摄像机") << 10;
    // Descenders and a bar reach into the bottom rows, including the extra one.
    QTest::newRow("descenders 50") << QStringLiteral("gjpqy|") << 50;
}

void TestOsdRaster::matchesReferencePainting()
{
    QFETCH(QString, text);
    QFETCH(int, fontSize);
    const Matrix expected = reference(text, fontSize, false);
    Raster r(fontSize, 10240);
    QCOMPARE(PUBLIC_GetFontDotmatrix(text, &r.request), 0);
    QCOMPARE(r.request.width, expected.width);
    QCOMPARE(r.request.height, expected.height);
    // Guards against a blank reference, which would let the pixel loop pass without testing
    // anything.
    QVERIFY(popcount(expected.bits) > 0);
    const QByteArray got = r.drawn();
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            // Bits run row by row with no padding between rows, because width is already a
            // multiple of 8.
            const int bit = expected.width * y + x;
            // Most significant bit first: pixel x = 0 is 0x80 of byte 0, and x = 9 is 0x40 of byte
            // 1.
            const bool lit = (quint8(got.at(bit / 8)) >> (7 - bit % 8)) & 1;
            // Reports the first differing pixel with its coordinates.
            if (lit != expected.lit(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));
        }
    }
}

void TestOsdRaster::leftmostPixelIsBitSeven()
{
    // A vertical bar: in a row through its middle, the lit run starts at the
    // first lit column of the reference picture.
    const Matrix expected = reference(QStringLiteral("|"), 40, false);
    Raster r(40, 10240);
    QCOMPARE(PUBLIC_GetFontDotmatrix(QStringLiteral("|"), &r.request), 0);
    // A row at half the height crosses the bar but not its ends.
    const int y = expected.height / 2;
    int first = -1;
    for (int x = 0; x < expected.width && first < 0; ++x) {
        // The reference is painted on opaque black, so any other pixel value counts as lit.
        if (expected.image.pixel(x, y) != 0xFF000000u)
            first = x;
    }
    QVERIFY(first >= 0);
    // Bytes per row, the stride between rows in the output.
    const int rowBytes = r.request.width / 8;
    QCOMPARE(rowBytes, expected.width / 8);
    quint8 expectedByte = 0;
    // Rounds the first lit column down to the start of its byte: first = 19 gives 16, and column
    // 19 maps to 0x80 >> 3 = 0x10.
    const int byteStart = first / 8 * 8;
    for (int x = byteStart; x < byteStart + 8; ++x) {
        if (expected.image.pixel(x, y) != 0xFF000000u)
            expectedByte |= quint8(0x80u >> (x - byteStart));
    }
    // Row y starts at rowBytes * y, and first / 8 picks the byte within that row.
    const quint8 got = r.storage[size_t(rowBytes * y + first / 8)];
    QCOMPARE(got, expectedByte);
    // The first lit column's own bit is set.
    QVERIFY(got & (0x80u >> (first % 8)));
    // Columns left of the bar stay dark, so the bits above the first stay clear.
    QCOMPARE(quint8(got >> (8 - first % 8)), quint8(0));
}

void TestOsdRaster::bitsAreOnlySet()
{
    const Matrix expected = reference(QStringLiteral("IPC 01"), 20, false);
    // Storage starts at 0x5A everywhere, a mix of set and clear bits, so a cleared bit would show.
    Raster r(20, 10240, 0x5A);
    QCOMPARE(PUBLIC_GetFontDotmatrix(QStringLiteral("IPC 01"), &r.request), 0);
    const QByteArray got = r.drawn();
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(quint8(got.at(i)), quint8(quint8(expected.bits.at(i)) | 0x5A));
    // Bytes past the matrix keep 0x5A.
    QVERIFY(std::all_of(r.storage.begin() + got.size(), r.storage.end(), [](unsigned char b) { return b == 0x5A; }));
}

void TestOsdRaster::emptyLineCountsAsLine()
{
    const QString text = QStringLiteral("A\n\nB");
    const Matrix expected = reference(text, 20, true);
    QTest::ignoreMessage(QtDebugMsg, multiline_log(text, 20).constData());
    Raster r(20, 102400);
    QCOMPARE(PUBLIC_GetFontDotmatrixMultiline(text, &r.request), 0);
    const int lineHeight = metrics(20).height() + 1;
    // The empty line still takes a full band of height.
    QCOMPARE(r.request.height, 3 * lineHeight);
    // Width comes from the wider of A and B; the empty line adds nothing.
    QCOMPARE(r.request.width, roundUp8(std::max(metrics(20).horizontalAdvance(QStringLiteral("A")),
                                                metrics(20).horizontalAdvance(QStringLiteral("B")))));
    QCOMPARE(r.drawn(), expected.bits);
    // Text in the first and the last band, none in the empty one between.
    const int bandBytes = lineHeight * r.request.width / 8;
    const QByteArray bits = r.drawn();
    QVERIFY(popcount(bits.mid(0, bandBytes)) > 0);
    QCOMPARE(popcount(bits.mid(bandBytes, bandBytes)), 0);
    QVERIFY(popcount(bits.mid(2 * bandBytes, bandBytes)) > 0);
}

void TestOsdRaster::widestLineSetsWidth()
{
    // The long middle line sets the width; the short lines are drawn into the same padded rows.
    const QString text = QStringLiteral("ab\nWWWWWW\nc");
    QTest::ignoreMessage(QtDebugMsg, multiline_log(text, 30).constData());
    Raster r(30, 102400);
    QCOMPARE(PUBLIC_GetFontDotmatrixMultiline(text, &r.request), 0);
    QCOMPARE(r.request.width, roundUp8(metrics(30).horizontalAdvance(QStringLiteral("WWWWWW"))));
    QCOMPARE(r.request.rowWidth, r.request.width);
    QCOMPARE(r.request.height, 3 * (metrics(30).height() + 1));
    // Compared whole against the stacked reference.
    QCOMPARE(r.drawn(), reference(text, 30, true).bits);
}

void TestOsdRaster::oneLineLikeSingleLine()
{
    // No newline, so the multi-line path draws a single band.
    const QString text = QStringLiteral("IPC 测试 01");
    QTest::ignoreMessage(QtDebugMsg, multiline_log(text, 24).constData());
    // The two capacities differ, but only the drawn bytes are compared.
    Raster multi(24, 102400);
    QCOMPARE(PUBLIC_GetFontDotmatrixMultiline(text, &multi.request), 0);
    Raster single(24, 10240);
    QCOMPARE(PUBLIC_GetFontDotmatrix(text, &single.request), 0);
    QCOMPARE(multi.request.width, single.request.width);
    QCOMPARE(multi.request.height, single.request.height);
    // Byte for byte the same matrix, so both paths agree on layout and bit order for a single
    // line.
    QCOMPARE(multi.drawn(), single.drawn());
}

OSD_TEST_MAIN(TestOsdRaster)
#include "test_osdraster.moc"
