// The day report's page: self-contained (no script, nothing from elsewhere),
// headings from the catalogue in either language, every text of the records
// escaped, and charts that a browser really draws.
#include "../support/ciskip.h"
#include "public_translate.h"
#include "recordsdata.h"
#include "recordsreport.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QDate kDay(2026, 12, 13);

// Builds a wall-clock time on the fixed day in the process's local zone; initTestCase calls
// RecordsData::useChinaTime before any test, so these times are read in the zone that call sets.
QDateTime local(int hour, int minute)
{
    return QDateTime(kDay, QTime(hour, minute), Qt::LocalTime);
}

QList<LineRecord> day()
{
    using RecordsData::record;
    const char* pass = TestRecord::kPass;
    const char* fail = TestRecord::kFail;
    QList<LineRecord> records;
    // Three hours of cameras: every item passes or fails now and then.
    const QStringList items{"FillLight", "Wifi", "Horn", "Mic"};
    // Thirty cameras in three hours: camera / 10 gives hour 8, 9 or 10 and (camera % 10) * 5 the
    // minute, so camera 23 starts at 10:15 and its four items follow 10 s apart.
    for (int camera = 0; camera < 30; ++camera) {
        // Zero-padded to four digits, so camera 7 becomes SN0007; each camera has one run, its
        // serial plus "-1".
        const QString serial = QStringLiteral("SN%1").arg(camera, 4, 10, QLatin1Char('0'));
        const QDateTime start = local(8 + camera / 10, (camera % 10) * 5);
        for (int i = 0; i < items.size(); ++i)
            records.append(record(start.addSecs(i * 10), serial, serial + QStringLiteral("-1"), items.at(i),
                                  (camera + i) % 4 == 0 ? fail : pass));
    }
    return records;
}

// Reads the catalogue for one language from the source tree into gLanguageJson, from which the
// page takes its headings; cleanup clears it after each test so one language never carries over
// into the next.
void load_catalogue(const QString& language)
{
    QFile file(QStringLiteral(LS_SOURCE_DIR "/language/%1.json").arg(language));
    QVERIFY(file.open(QIODevice::ReadOnly));
    gLanguageJson = QJsonDocument::fromJson(file.readAll()).object();
    // An empty object means the file did not parse as a JSON object.
    QVERIFY(!gLanguageJson.isEmpty());
}

// Pixels of the screenshot within a small distance of colour: the rendering
// may blend edges, but a bar's inside keeps its fill.
int pixels_of(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Reading each scan line as QRgb values needs 32 bits per pixel, which the caller ensures
        // by converting to Format_RGB32 first.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A tolerance of 8 per channel: for the fill 2e 7d 32, a pixel of 30 80 2a still
            // counts.
            if (qAbs(qRed(line[x]) - qRed(colour)) <= 8 && qAbs(qGreen(line[x]) - qGreen(colour)) <= 8 &&
                qAbs(qBlue(line[x]) - qBlue(colour)) <= 8)
                ++count;
        }
    }
    return count;
}
} // namespace

class TestRecordsReportHtml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { RecordsData::useChinaTime(); }
    void cleanup() { gLanguageJson = QJsonObject(); }
    void selfContained_data();
    void selfContained();
    void recordTextsAreEscaped();
    void emptyPeriod();
    void rendersInChromium();
};

void TestRecordsReportHtml::selfContained_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("headings");

    // Each row names a catalogue file and strings the page must contain verbatim, tags included,
    // so the heading level is checked along with the text.
    QTest::newRow("English") << "en-us"
                             << QStringList{"<h1>Line records report</h1>", "<h2>Yield per test item</h2>",
                                            "<h2>Cameras tested and passed per hour</h2>",
                                            "<h2>Most frequent failures</h2>", "<th>Cameras tested</th>"};
    QTest::newRow("Chinese") << "zh-cn"
                             << QStringList{"<h1>产线记录报告</h1>", "<h2>各测试项良率</h2>",
                                            "<h2>每小时测试与通过的相机数</h2>", "<h2>最常见的失败项</h2>",
                                            "<th>测试相机数</th>"};
}

void TestRecordsReportHtml::selfContained()
{
    QFETCH(QString, language);
    QFETCH(QStringList, headings);
    load_catalogue(language);

    // Midnight to the next midnight holds every record of day(), 08:00 to just after 10:45.
    const QByteArray page = RecordsReport(day(), local(0, 0), local(0, 0).addDays(1)).html();
    QVERIFY(page.startsWith("<!DOCTYPE html>"));
    const QString text = QString::fromUtf8(page);
    // fromUtf8 replaces invalid byte sequences, so encoding again gives the same bytes only when
    // the page was valid UTF-8.
    QCOMPARE(text.toUtf8(), page); // valid UTF-8
    for (const QString& heading : headings)
        QVERIFY2(text.contains(heading), qPrintable(heading));
    const QString lower = text.toLower();
    // Compared in lower case so upper-case tags also count; "http" also catches https addresses.
    for (const char* outside : {"<script", "http", "@font-face", "<link", "url(", "@import", "<img", "<iframe"})
        QVERIFY2(!lower.contains(QLatin1String(outside)), outside);
    // One chart each for items, hours and failures; the space after "svg" counts only opening
    // tags.
    QCOMPARE(lower.count(QStringLiteral("<svg ")), 3);
    QVERIFY(!text.contains(QStringLiteral("Records."))); // no key left untranslated
}

void TestRecordsReportHtml::recordTextsAreEscaped()
{
    using RecordsData::record;
    // Serial, item and station carry tags, an ampersand and both kinds of quote; no catalogue is
    // loaded here.
    const QList<LineRecord> records{
        record(local(9, 0), QStringLiteral("<b>SN1</b>"), "r1", QStringLiteral("<i>Wifi"), TestRecord::kFail,
               QStringLiteral("<u>S&1</u>")),
        record(local(9, 1), QStringLiteral("SN2\"'"), "r2", QStringLiteral("Horn<script>alert(1)</script>"),
               TestRecord::kFail, QStringLiteral("S2")),
    };
    const QString page = QString::fromUtf8(RecordsReport(records, QDateTime(), QDateTime()).html());
    // A raw double quote must not survive, while the single quote may stay as it is, as the last
    // escaped form shows.
    for (const char* markup : {"<b>", "<i>", "<u>", "<script", "SN2\""})
        QVERIFY2(!page.contains(QLatin1String(markup)), markup);
    for (const char* escaped :
         {"&lt;b&gt;SN1&lt;/b&gt;", "&lt;i&gt;Wifi", "&lt;u&gt;S&amp;1&lt;/u&gt;", "Horn&lt;script&gt;", "SN2&quot;'"})
        QVERIFY2(page.contains(QLatin1String(escaped)), escaped);
}

void TestRecordsReportHtml::emptyPeriod()
{
    load_catalogue(QStringLiteral("en-us"));
    // With no records the page still prints its period, as local date and time to the minute with
    // an en dash entity, but draws no chart.
    const QString page = QString::fromUtf8(RecordsReport({}, local(0, 0), local(0, 0).addDays(1)).html());
    QVERIFY(page.contains(QStringLiteral("No records in this period.")));
    QVERIFY(!page.contains(QStringLiteral("<svg")));
    QVERIFY(page.contains(QStringLiteral("2026-12-13 00:00 &ndash; 2026-12-14 00:00")));
}

void TestRecordsReportHtml::rendersInChromium()
{
    // findExecutable searches PATH; without the browser the test goes to LS_SKIP_UNLESS_CI.
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        LS_SKIP_UNLESS_CI("chromium is not installed");
    load_catalogue(QStringLiteral("en-us"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString html = dir.filePath(QStringLiteral("report.html"));
    const QString png = dir.filePath(QStringLiteral("report.png"));
    {
        QFile file(html);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(RecordsReport(day(), local(0, 0), local(0, 0).addDays(1)).html());
    }

    QProcess browser;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.path()); // its profile stays in the temporary folder
    browser.setProcessEnvironment(environment);
    browser.setProcessChannelMode(QProcess::MergedChannels);
    // The window size is the size the screenshot must have; the profile directory and the
    // screenshot both stay in the temporary folder.
    browser.start(chromium,
                  {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                   QStringLiteral("--user-data-dir=") + dir.filePath("profile"), QStringLiteral("--screenshot=") + png,
                   QStringLiteral("--window-size=1200,2000"), QUrl::fromLocalFile(html).toString()});
    QVERIFY(browser.waitForStarted(10000));
    if (!browser.waitForFinished(60000)) {
        // After kill, waiting reaps the process before QProcess goes out of scope.
        browser.kill(); // its own process only
        browser.waitForFinished(5000);
        QFAIL("chromium did not finish within 60 s");
    }
    // Output and errors are merged, so the last 2000 bytes of the browser's output become the
    // failure message.
    QVERIFY2(browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0,
             browser.readAll().right(2000).constData());

    QImage image;
    QVERIFY(image.load(png));
    image = image.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(1200, 2000));
    // The bar fills of the three charts: pass, fail, tested, failure.
    for (QRgb fill : {qRgb(0x2e, 0x7d, 0x32), qRgb(0xc6, 0x28, 0x28), qRgb(0x15, 0x65, 0xc0), qRgb(0xef, 0x6c, 0x00)})
        QVERIFY2(pixels_of(image, fill) >= 200, qPrintable(QString::number(fill, 16)));
}

QTEST_GUILESS_MAIN(TestRecordsReportHtml)
#include "test_recordsreport_html.moc"
