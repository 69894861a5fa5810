// The system printer route, printed into a PDF file instead of a printer: the
// pages are rasterised with pdftoppm and the symbols read back with zbarimg.
#include "labeltestsupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using labeltest::item;

namespace {
const QString kSn = QStringLiteral("03001234567890123456");
const QString kQr = QStringLiteral("http://p2p.example.com/qr?sn=03001234567890123456&act=1");
const QString kIccid = QStringLiteral("89861122219041470996");
const QString kMac = QStringLiteral("C4:98:94:D0:00:C8");

// Runs a tool and returns its standard output. A run past 60 s is killed, and exitCode, when asked
// for, is -1 unless the tool exited normally.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestLabelPdf : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void symbolsReadBack_data();
    void symbolsReadBack();
    void pageSize_data();
    void pageSize();
    void damagedItemsLeaveTheRest_data();
    void damagedItemsLeaveTheRest();
    void noDefaultPrinter();

private:
    QString ini() const { return m_dir->filePath(QStringLiteral("label.ini")); }
    QString pdf() const { return m_dir->filePath(QStringLiteral("label.pdf")); }
    void write_layout(const QList<QStringList>& rows, const QList<QPair<QString, QVariant>>& extra);
    // Symbols found on each page, as "QR-Code:..." and "CODE-128:...".
    QList<QStringList> read_pages();
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLabelPdf::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        const char* why = "pdftoppm, pdfinfo (poppler-utils) and zbarimg (zbar-tools) are needed";
        // CI installs them, so there their absence is a failure. Elsewhere the
        // whole test exits 77, which ctest counts as skipped; a QSKIP here
        // would be counted as passed.
        if (qgetenv("CI") == "true")
            QFAIL(why);
        std::fprintf(stderr, "SKIP: %s\n", why);
        std::fflush(stderr);
        std::_Exit(77);
    }
    labeltest::load_english();
}

void TestLabelPdf::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    PUBLIC_SetLabelFilePath(ini());
    // With this variable set, printing goes into the PDF file instead of a printer; cleanup
    // removes it so it cannot reach later tests.
    qputenv("LINESTATION_LABEL_PDF", QFile::encodeName(pdf()));
}

void TestLabelPdf::cleanup()
{
    qunsetenv("LINESTATION_LABEL_PDF");
}

// Writes a universal-print layout of 60 x 40 mm with the given items. It then sets the extra keys
// through QSettings, which stores them when destroyed at the end, because the writer's fixed key
// set takes no extras.
void TestLabelPdf::write_layout(const QList<QStringList>& rows, const QList<QPair<QString, QVariant>>& extra)
{
    LabelPrintConfig cfg;
    cfg.universalPrint = true;
    cfg.labelWidth = 60;
    cfg.labelHeight = 40;
    cfg.qrSize = 150;
    QVERIFY(PUBLIC_WriteLabelFile(ini(), cfg, rows));
    QSettings settings(ini(), QSettings::IniFormat);
    for (const auto& v : extra)
        settings.setValue(v.first, v.second);
}

QList<QStringList> TestLabelPdf::read_pages()
{
    const QString prefix = m_dir->filePath(QStringLiteral("page"));
    int rc = -1;
    // Each page becomes a PNG at 300 DPI, named from the prefix. If rasterising fails, the empty
    // list fails the page-count checks.
    run(QStringLiteral("pdftoppm"), {"-r", "300", "-png", pdf(), prefix}, &rc);
    if (rc != 0)
        return {};
    QList<QStringList> pages;
    // Sorted by name to keep the pages in order.
    const QStringList files = QDir(m_dir->path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        QStringList symbols =
            run(QStringLiteral("zbarimg"), {"-q", m_dir->filePath(file)}).split('\n', Qt::SkipEmptyParts);
        // Sorted so the order in which zbarimg finds symbols does not matter.
        symbols.sort();
        pages.append(symbols);
    }
    return pages;
}

void TestLabelPdf::symbolsReadBack_data()
{
    QTest::addColumn<bool>("useSn");
    QTest::addColumn<QString>("barcodeText");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QStringList>("expected");
    // With CCID as its text, the bar code carries the ICCID. With UseSN, the QR symbol carries the
    // serial number, and the bar code text SN prints it too.
    QTest::newRow("QR text and ICCID") << false << "CCID" << 1 << QStringList({"CODE-128:" + kIccid, "QR-Code:" + kQr});
    QTest::newRow("serial number in both, three copies")
        << true << "SN" << 3 << QStringList({"CODE-128:" + kSn, "QR-Code:" + kSn});
}

void TestLabelPdf::symbolsReadBack()
{
    QFETCH(bool, useSn);
    QFETCH(QString, barcodeText);
    QFETCH(int, copies);
    QFETCH(QStringList, expected);
    // Seven items of different types, of which only the QR item and the type 5 bar code yield
    // symbols that zbarimg reports.
    write_layout({item(0, 20, 20, 150, 150), item(4, 200, 30, 30, 0), item(1, 200, 80, 30, 0, "Model X"),
                  item(2, 200, 130, 300, 5), item(5, 60, 220, 480, 120, barcodeText), item(6, 20, 360, 25, 0),
                  item(7, 300, 360, 25, 0)},
                 {{"Qrcode/UseSN", useSn}, {"Basic/PrintNum", copies}});
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), 0);
    QVERIFY(QFile::exists(pdf()));
    const QList<QStringList> pages = read_pages();
    // One page per copy, each with the same symbols.
    QCOMPARE(pages.size(), copies);
    for (const QStringList& page : pages)
        QCOMPARE(page, expected);
}

void TestLabelPdf::pageSize_data()
{
    QTest::addColumn<int>("printMode");
    QTest::addColumn<double>("xOffset");
    QTest::addColumn<double>("yOffset");
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<double>("heightMm");
    // The width keeps whole millimetres only: 2 x 60 + 2 + 1.7 gives 123.
    QTest::newRow("single") << 0 << 0.0 << 0.0 << 60.0 << 40.0;
    // The height is 40 mm plus the 0.5 mm Y offset.
    QTest::newRow("double, offsets") << 1 << 1.7 << 0.5 << 123.0 << 40.5;
}

void TestLabelPdf::pageSize()
{
    QFETCH(int, printMode);
    QFETCH(double, xOffset);
    QFETCH(double, yOffset);
    QFETCH(double, widthMm);
    QFETCH(double, heightMm);
    write_layout(
        {item(2, 0, 0, 10, 10)},
        {{"Basic/PrintMode", printMode}, {"OriginCorrect/XOffset", xOffset}, {"OriginCorrect/YOffset", yOffset}});
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), 0);
    const QString info = run(QStringLiteral("pdfinfo"), {pdf()});
    // The PDF writer rounds the page to whole points (1 mm is 2.83 points).
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size: +([0-9.]+) x ([0-9.]+) pts")).match(info);
    QVERIFY2(m.hasMatch(), qPrintable(info));
    // The 0.6 point margin covers rounding to whole points: 123 mm is 348.66 points and 40.5 mm is
    // 114.80.
    QVERIFY2(qAbs(m.captured(1).toDouble() - widthMm * 72 / 25.4) <= 0.6, qPrintable(m.captured(0)));
    QVERIFY2(qAbs(m.captured(2).toDouble() - heightMm * 72 / 25.4) <= 0.6, qPrintable(m.captured(0)));
    // One copy gives one page.
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("Pages: +1\\n"))));
}

void TestLabelPdf::damagedItemsLeaveTheRest_data()
{
    QTest::addColumn<QStringList>("damaged");
    QTest::addColumn<QString>("qr");
    QTest::addColumn<QStringList>("expected");
    // Each row puts one item that cannot be drawn between a QR symbol and an ICCID bar code, and
    // the other items must still print.
    QTest::newRow("picture missing") << item(3, 300, 20, 100, 100, "/nonexistent/logo.png") << kQr
                                     << QStringList({"CODE-128:" + kIccid, "QR-Code:" + kQr});
    QTest::newRow("QR text too long for any symbol")
        << item(2, 0, 0, 1, 1) << QString(4000, 'x') << QStringList({"CODE-128:" + kIccid});
    QTest::newRow("bar code content too long")
        << item(5, 60, 100, 480, 50, "SN") << kQr << QStringList({"CODE-128:" + kIccid, "QR-Code:" + kQr});
}

void TestLabelPdf::damagedItemsLeaveTheRest()
{
    QFETCH(QStringList, damaged);
    QFETCH(QString, qr);
    QFETCH(QStringList, expected);
    write_layout({item(0, 20, 20, 150, 150), damaged, item(5, 60, 220, 480, 120, "CCID")}, {});
    // A damaged type 5 row gets a 40-digit serial to make its content too long. Every case returns
    // kLabelPrintItemFailed and still writes the page.
    QCOMPARE(print_label(damaged.first() == "5" ? QString(40, '1') : kSn, qr, kIccid, kMac),
             int(kLabelPrintItemFailed));
    // Exactly one page, with only the symbols that could be drawn.
    QCOMPARE(read_pages(), QList<QStringList>({expected}));
}

void TestLabelPdf::noDefaultPrinter()
{
    // The tests' libcups points at no server, so there is no default printer.
    qunsetenv("LINESTATION_LABEL_PDF");
    // A minimal layout, so only the missing printer can make the call fail.
    write_layout({item(2, 0, 0, 10, 10)}, {});
    // With no PDF route and no default printer, the call returns -10 and writes nothing.
    QCOMPARE(print_label(kSn, kQr, kIccid, kMac), -10);
    QVERIFY(!QFile::exists(pdf()));
}

LABEL_TEST_MAIN(TestLabelPdf)
#include "test_labelpdf.moc"
