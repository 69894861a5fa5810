// The day report on a known set of records: cameras and passed cameras (the
// last turn decides), each item's yield, stations, cameras per hour and the
// most frequent failures.
#include "recordsdata.h"
#include "recordsreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {
const QDate kDay(2026, 12, 13);

QDateTime local(int hour, int minute, int second = 0)
{
    return QDateTime(kDay, QTime(hour, minute, second), Qt::LocalTime);
}

struct Line
{
    int hour;
    int minute;
    const char* serial;
    const char* run;
    const char* item;
    const char* verdict;
    const char* station;
};

QList<LineRecord> records_of(std::initializer_list<Line> lines)
{
    QList<LineRecord> records;
    for (const Line& line : lines)
        records.append(RecordsData::record(local(line.hour, line.minute), QString::fromLatin1(line.serial),
                                           QString::fromLatin1(line.run), QString::fromLatin1(line.item), line.verdict,
                                           QString::fromLatin1(line.station)));
    return records;
}

// A morning of the line: A fails then passes on a retest, B passes then fails,
// C fails, D shows only information, E passes at another station, G fails then
// passes; a login failure without a serial number, and F before the period.
QList<LineRecord> morning()
{
    const char* pass = TestRecord::kPass;
    const char* fail = TestRecord::kFail;
    return records_of({
        {7, 0, "F", "f1", "FillLight", pass, "S1"},
        {8, 10, "A", "a1", "FillLight", pass, "S1"},
        {8, 11, "A", "a1", "Wifi", fail, "S1"},
        {8, 30, "B", "b1", "FillLight", pass, "S1"},
        {8, 31, "B", "b1", "Wifi", pass, "S1"},
        {8, 50, "G", "g1", "Horn", fail, "S1"},
        {9, 5, "C", "c1", "Horn", fail, "S1"},
        {9, 6, "C", "c1", "FillLight", pass, "S1"},
        {9, 20, "A", "a2", "FillLight", pass, "S1"},
        {9, 21, "A", "a2", "Wifi", pass, "S1"},
        {9, 40, "B", "b2", "Wifi", fail, "S1"},
        {10, 15, "D", "d1", "Mic", TestRecord::kInfo, "S1"},
        {10, 20, "G", "g2", "Horn", pass, "S1"},
        {10, 50, "E", "e1", "FillLight", pass, "S2"},
        {11, 30, "", "x1", "Login", fail, "S1"},
    });
}
} // namespace

class TestRecordsReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { RecordsData::useChinaTime(); }
    void counts();
    void passedCameras_data();
    void passedCameras();
    void perHour();
    void perHourInAHalfHourZone();
    void topFailures();
    void summary();
};

void TestRecordsReport::counts()
{
    const RecordsReport report(morning(), local(8, 0), local(12, 0));
    QCOMPARE(report.cameras(), 6);        // A B C D E G; F is before the period, the login line has no camera
    QCOMPARE(report.passed_cameras(), 3); // A E G
    QCOMPARE(report.stations(), (QStringList{"S1", "S2"}));

    const QMap<QString, RecordsReport::ItemCount> items = report.items();
    QCOMPARE(items.keys(), (QStringList{"FillLight", "Horn", "Login", "Wifi"}));
    QCOMPARE(items.value("FillLight").pass, 5);
    QCOMPARE(items.value("FillLight").fail, 0);
    QCOMPARE(items.value("Horn").pass, 1);
    QCOMPARE(items.value("Horn").fail, 2);
    QCOMPARE(items.value("Wifi").pass, 2);
    QCOMPARE(items.value("Wifi").fail, 2);
    QCOMPARE(items.value("Login").fail, 1);

    // The period bounds: since inclusive, until exclusive.
    const RecordsReport early(morning(), local(7, 0), local(8, 10));
    QCOMPARE(early.cameras(), 1);
    QCOMPARE(early.stations(), QStringList{"S1"});
    const RecordsReport open(morning(), QDateTime(), QDateTime());
    QCOMPARE(open.cameras(), 7);
}

void TestRecordsReport::passedCameras_data()
{
    QTest::addColumn<QList<LineRecord>>("records");
    QTest::addColumn<int>("passed");

    const char* pass = TestRecord::kPass;
    const char* fail = TestRecord::kFail;
    const char* info = TestRecord::kInfo;
    QTest::newRow("fail, then pass on a later turn")
        << records_of({{8, 0, "A", "1", "Wifi", fail, "S1"}, {9, 0, "A", "2", "Wifi", pass, "S1"}}) << 1;
    QTest::newRow("pass, then fail on a later turn")
        << records_of({{8, 0, "A", "1", "Wifi", pass, "S1"}, {9, 0, "A", "2", "Wifi", fail, "S1"}}) << 0;
    QTest::newRow("one failure in the turn")
        << records_of({{8, 0, "A", "1", "Wifi", pass, "S1"}, {8, 1, "A", "1", "Horn", fail, "S1"}}) << 0;
    QTest::newRow("information only") << records_of({{8, 0, "A", "1", "Mic", info, "S1"}}) << 0;
    QTest::newRow("pass and information")
        << records_of({{8, 0, "A", "1", "Mic", info, "S1"}, {8, 1, "A", "1", "Horn", pass, "S1"}}) << 1;
    // The run identities sort the other way round: the time decides.
    QTest::newRow("later run with a smaller identity")
        << records_of({{8, 0, "A", "z", "Wifi", fail, "S1"}, {9, 0, "A", "a", "Wifi", pass, "S1"}}) << 1;
    // A turn's last record counts, not its first: the retest started before the first turn ended.
    QTest::newRow("turns overlapping") << records_of({{8, 0, "A", "1", "Wifi", pass, "S1"},
                                                      {8, 5, "A", "2", "Wifi", fail, "S1"},
                                                      {8, 10, "A", "1", "Horn", pass, "S1"}})
                                       << 1;
    QTest::newRow("no serial number") << records_of({{8, 0, "", "1", "Wifi", pass, "S1"}}) << 0;
    QTest::newRow("two cameras") << records_of(
                                        {{8, 0, "A", "1", "Wifi", pass, "S1"}, {8, 0, "B", "2", "Wifi", pass, "S2"}})
                                 << 2;
    QTest::newRow("nothing") << QList<LineRecord>() << 0;
    // Discovery names the camera in lower case (a failed login), the camera
    // itself in its own case (the retest): one camera, and it passed.
    QTest::newRow("serial number in two cases")
        << records_of({{8, 0, "abc1", "1", "Login", fail, "S1"}, {9, 0, "ABC1", "2", "Wifi", pass, "S1"}}) << 1;
}

void TestRecordsReport::passedCameras()
{
    QFETCH(QList<LineRecord>, records);
    QFETCH(int, passed);
    const RecordsReport report(records, QDateTime(), QDateTime());
    QCOMPARE(report.passed_cameras(), passed);
    if (QByteArray(QTest::currentDataTag()) == "serial number in two cases")
        QCOMPARE(report.cameras(), 1);
}

void TestRecordsReport::perHour()
{
    const RecordsReport report(morning(), local(8, 0), local(12, 0));
    const QList<RecordsReport::HourCount> hours = report.per_hour();
    QCOMPARE(hours.size(), 4);
    const int tested[] = {3, 3, 3, 0}; // A B G | C A B | D G E | the login line
    const int passed[] = {1, 1, 2, 0}; // b1 | a2 | g2 e1 | -
    for (int i = 0; i < hours.size(); ++i) {
        QCOMPARE(hours.at(i).hour, local(8 + i, 0));
        QCOMPARE(hours.at(i).hour.toLocalTime().time(), QTime(8 + i, 0));
        QCOMPARE(hours.at(i).tested, tested[i]);
        QCOMPARE(hours.at(i).passed, passed[i]);
    }
}

void TestRecordsReport::perHourInAHalfHourZone()
{
    qputenv("TZ", "IST-5:30");
    tzset();
    const char* pass = TestRecord::kPass;
    // 08:10 and 08:50 local are 02:40Z and 03:20Z: two UTC hours, one local hour.
    const RecordsReport report(records_of({{8, 10, "A", "1", "Wifi", pass, "S1"},
                                           {8, 50, "B", "2", "Wifi", pass, "S1"},
                                           {9, 20, "C", "3", "Wifi", pass, "S1"}}),
                               QDateTime(), QDateTime());
    const QList<RecordsReport::HourCount> hours = report.per_hour();
    // A local QDateTime turns into UTC when asked: ask before the zone goes back.
    QStringList starts;
    for (const RecordsReport::HourCount& hour : hours)
        starts.append(QStringLiteral("%1 %2").arg(LineRecord::time_text(hour.hour)).arg(hour.tested));
    RecordsData::useChinaTime();
    QCOMPARE(starts, (QStringList{"2026-12-13T02:30:00.000Z 2", "2026-12-13T03:30:00.000Z 1"}));
}

void TestRecordsReport::topFailures()
{
    const RecordsReport report(morning(), local(8, 0), local(12, 0));
    const QList<RecordsReport::FailureCount> top = report.top_failures(3);
    QCOMPARE(top.size(), 3);
    QCOMPARE(top.at(0).item, QStringLiteral("Horn"));
    QCOMPARE(top.at(0).count, 2);
    QCOMPARE(top.at(1).item, QStringLiteral("Wifi"));
    QCOMPARE(top.at(1).count, 2);
    QCOMPARE(top.at(2).item, QStringLiteral("Login"));
    QCOMPARE(top.at(2).count, 1);
    QCOMPARE(report.top_failures(1).size(), 1);
    QCOMPARE(report.top_failures(10).size(), 3); // FillLight never failed
}

void TestRecordsReport::summary()
{
    const RecordsReport report(morning(), local(8, 0), local(12, 0));
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "cameras": 6,
        "passedCameras": 3,
        "items": {
            "FillLight": {"pass": 5, "fail": 0},
            "Horn": {"pass": 1, "fail": 2},
            "Login": {"pass": 0, "fail": 1},
            "Wifi": {"pass": 2, "fail": 2}
        },
        "stations": ["S1", "S2"]
    })")
                                     .object();
    QCOMPARE(report.summary(), expected);
}

QTEST_GUILESS_MAIN(TestRecordsReport)
#include "test_recordsreport.moc"
