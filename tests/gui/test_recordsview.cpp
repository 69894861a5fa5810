// The records view over a SQLite file written the way the station writes it:
// a camera's history typed in any case, the yield charts of a chosen period,
// a late read that a newer one made out of date, and a database that cannot
// be read. Local time is UTC+8 (recordsdata.h).
#define QTEST_QPA_MOUSE_HANDLING
#include "linestation.h"
#include "public_searchdeviceinfo.h"
#include "public_translate.h"
#include "recordsdata.h"
#include "recordsquery.h"
#include "recordsview.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChartView>
#include <QtTest>

#include <memory>

using QtCharts::QBarSet;
using Chart = RecordsView::Chart;

namespace {
QDateTime local(int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

QJsonObject catalogue(const QString& code)
{
    QFile file(QStringLiteral(LS_SOURCE_DIR "/language/%1.json").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString text_of(const QJsonObject& texts, const QString& key)
{
    return texts.value(key.section(QLatin1Char('.'), 0, 0))
        .toObject()
        .value(key.section(QLatin1Char('.'), 1))
        .toString();
}

QList<int> values_of(const QBarSet* set)
{
    QList<int> values;
    for (int i = 0; i < set->count(); ++i)
        values.append(int(set->at(i)));
    return values;
}

template <typename T> QList<T> reversed(const QList<T>& list)
{
    return QList<T>(list.crbegin(), list.crend());
}

QStringList reversed(const QStringList& list)
{
    return QStringList(reversed<QString>(list));
}

QStringList column(const QStandardItemModel* model, int col)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->item(row, col)->text());
    return texts;
}

// Reads as the view would, but a read that matches waits until the test lets it go.
struct Gate
{
    QSemaphore open;
    QAtomicInt waiting{0};
};
} // namespace

class TestRecordsView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void periodBounds_data();
    void periodBounds();
    void serialVariants_data();
    void serialVariants();
    void periodSelector_data();
    void periodSelector();
    void history_data();
    void history();
    void charts_data();
    void charts();
    void lateResultIsDropped_data();
    void lateResultIsDropped();
    void unreadableDatabase_data();
    void unreadableDatabase();
    void textsAndNames_data();
    void textsAndNames();
    void recordsButtonOpensOneView();

private:
    // A view on url whose first read (today's yield) is done.
    RecordsView* open_view(const QString& url, const RecordsView::Reader& reader = RecordsView::Reader());
    void search(const QString& typed);

    QTemporaryDir m_dir;
    QString m_strPath;
    QPointer<RecordsView> m_view;
    std::shared_ptr<Gate> m_gate;
};

void TestRecordsView::initTestCase()
{
    RecordsData::useChinaTime();
    gLanguageJson = catalogue(QStringLiteral("en-us"));
    QVERIFY(!gLanguageJson.isEmpty());
    // A read held by a test must never keep the next one from a thread.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(4, QThreadPool::globalInstance()->maxThreadCount()));
    QVERIFY(m_dir.isValid());
    m_strPath = m_dir.filePath(QStringLiteral("records.sqlite"));

    using RecordsData::record;
    QList<LineRecord> records = {
        record(local(12, 13, 8, 0, 5), "CAM-AB12", "r1", "FillLight", TestRecord::kPass, "S1"),
        record(local(12, 13, 8, 0, 9), "CAM-AB12", "r1", "Wifi", TestRecord::kFail, "S1"),
        record(local(12, 13, 9, 10), "OTHER1", "r2", "FillLight", TestRecord::kPass, "S1"),
        record(local(12, 13, 9, 30), "CAM-AB12", "r3", "Wifi", TestRecord::kPass, "S2"),
        record(local(12, 13, 9, 30, 2), "CAM-AB12", "r3", "Horn", TestRecord::kPass, "S2"),
        record(local(12, 13, 10, 15), "OTHER2", "r4", "Horn", TestRecord::kFail, "S2"),
        record(local(12, 13, 10, 20), "OTHER2", "r4", "Wifi", TestRecord::kFail, "S2"),
        record(local(12, 13, 10, 40), "OTHER3", "r5", "Wifi", TestRecord::kFail, "S1"),
        // The evening before and the night after the day the charts look at.
        record(local(12, 12, 23, 0), "CAM-AB12", "r0", "Mic", TestRecord::kFail, "S1"),
        record(local(12, 14, 0, 30), "OTHER1", "r6", "Horn", TestRecord::kPass, "S3"),
        // Another camera whose serial number differs from CAM-AB12 only in case is another camera.
        record(local(12, 13, 11, 0), "cam-ab13", "r7", "Mic", TestRecord::kPass, "S3"),
    };
    records[1].value = QStringLiteral("-82");
    // A bad day with more failing items than the chart shows: item Ik fails k times.
    for (int k = 1; k <= 12; ++k) {
        for (int n = 0; n < k; ++n)
            records.append(record(local(12, 15, 12, k, n), "MANY", "r8",
                                  QStringLiteral("I%1").arg(k, 2, 10, QLatin1Char('0')), TestRecord::kFail, "S4"));
    }
    QVERIFY(RecordsData::write(m_strPath, records));
}

void TestRecordsView::init()
{
    m_gate = std::make_shared<Gate>();
}

void TestRecordsView::cleanup()
{
    // Whatever a failed test still holds goes on, so the pool empties.
    m_gate->open.release(100);
    delete m_view;
    QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
}

RecordsView* TestRecordsView::open_view(const QString& url, const RecordsView::Reader& reader)
{
    m_view = new RecordsView(url);
    if (reader)
        m_view->set_reader(reader);
    QSignalSpy shown(m_view.data(), &RecordsView::sig_yield_shown);
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view))
        qWarning("records view not exposed");
    // The read may be done already while the window was being exposed.
    if (shown.isEmpty() && !shown.wait(10000))
        qWarning("the first yield read did not finish");
    return m_view;
}

void TestRecordsView::search(const QString& typed)
{
    auto* edit = m_view->findChild<QLineEdit*>(QStringLiteral("lineEdit_serial"));
    QVERIFY(edit);
    edit->setFocus();
    edit->selectAll();
    // As a scanner does it: the characters, then Enter.
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
}

void TestRecordsView::periodBounds_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<QDateTime>("since");
    QTest::addColumn<QDateTime>("until");
    QTest::newRow("today") << int(RecordsView::Period::Today) << local(12, 13, 0) << local(12, 14, 0);
    QTest::newRow("yesterday") << int(RecordsView::Period::Yesterday) << local(12, 12, 0) << local(12, 13, 0);
    QTest::newRow("last 7 days, today included")
        << int(RecordsView::Period::Last7Days) << local(12, 7, 0) << local(12, 14, 0);
    QTest::newRow("custom: the edits decide") << int(RecordsView::Period::Custom) << QDateTime() << QDateTime();
}

void TestRecordsView::periodBounds()
{
    QFETCH(int, period);
    QFETCH(QDateTime, since);
    QFETCH(QDateTime, until);
    // Shortly after local midnight: still the 13th here, the 12th in UTC.
    const QDateTime now = local(12, 13, 0, 30);
    QDateTime from;
    QDateTime to;
    QCOMPARE(RecordsView::period_bounds(RecordsView::Period(period), now.toUTC(), &from, &to), since.isValid());
    QCOMPARE(from, since);
    QCOMPARE(to, until);
}

void TestRecordsView::serialVariants_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("variants");
    QTest::newRow("lower case") << "cam-ab12" << QStringList{"cam-ab12", "CAM-AB12"};
    QTest::newRow("upper case") << "CAM-AB12" << QStringList{"CAM-AB12", "cam-ab12"};
    QTest::newRow("mixed case") << "Cam-Ab12" << QStringList{"Cam-Ab12", "CAM-AB12", "cam-ab12"};
    QTest::newRow("digits only") << "20261213" << QStringList{"20261213"};
    QTest::newRow("empty") << "" << QStringList();
}

void TestRecordsView::serialVariants()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, variants);
    QCOMPARE(RecordsView::serial_variants(typed), variants);
}

void TestRecordsView::periodSelector_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<bool>("custom");
    QTest::newRow("yesterday") << int(RecordsView::Period::Yesterday) << false;
    QTest::newRow("last 7 days") << int(RecordsView::Period::Last7Days) << false;
    QTest::newRow("custom") << int(RecordsView::Period::Custom) << true;
    QTest::newRow("today, chosen again") << int(RecordsView::Period::Today) << false;
}

void TestRecordsView::periodSelector()
{
    QFETCH(int, period);
    QFETCH(bool, custom);
    // The bounds each yield read asks for.
    auto asked = std::make_shared<QList<QPair<QDateTime, QDateTime>>>();
    auto mutex = std::make_shared<QMutex>();
    auto reader = [asked, mutex](const QString& url, const RecordsQuery::Filter& filter, QString* error) {
        {
            QMutexLocker lock(mutex.get());
            asked->append({filter.since, filter.until});
        }
        return RecordsQuery::read(url, filter, error);
    };
    open_view(m_strPath, reader);
    QDateTime since;
    QDateTime until;
    // The view opens on today.
    QVERIFY(RecordsView::period_bounds(RecordsView::Period::Today, QDateTime::currentDateTime(), &since, &until));
    {
        QMutexLocker lock(mutex.get());
        QCOMPARE(asked->size(), 1);
        QCOMPARE(asked->first().first, since);
        QCOMPARE(asked->first().second, until);
    }
    auto* from = m_view->findChild<QAbstractSpinBox*>(QStringLiteral("dateTimeEdit_from"));
    auto* to = m_view->findChild<QAbstractSpinBox*>(QStringLiteral("dateTimeEdit_to"));
    QVERIFY(!from->isEnabled() && !to->isEnabled());

    m_view->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    QSignalSpy shown(m_view.data(), &RecordsView::sig_yield_shown);
    auto* periods = m_view->findChild<QComboBox*>(QStringLiteral("comboBox_period"));
    if (period == int(RecordsView::Period::Today)) {
        // Chosen again it does not change, so Refresh reads it.
        QTest::mouseClick(m_view->findChild<QAbstractButton*>(QStringLiteral("btn_refresh")), Qt::LeftButton);
    } else {
        periods->setFocus();
        for (int i = 0; i < period; ++i)
            QTest::keyClick(periods, Qt::Key_Down);
    }
    QCOMPARE(periods->currentData().toInt(), period);
    QVERIFY(!shown.isEmpty() || shown.wait(10000));
    QCOMPARE(from->isEnabled(), custom);
    QCOMPARE(to->isEnabled(), custom);
    if (custom) {
        // The edits as they were: today.
        since = static_cast<QDateTimeEdit*>(from)->dateTime();
        until = static_cast<QDateTimeEdit*>(to)->dateTime();
    } else {
        QVERIFY(RecordsView::period_bounds(RecordsView::Period(period), QDateTime::currentDateTime(), &since, &until));
    }
    // Each step of the list asked once; the pool runs them in any order.
    QTRY_VERIFY(!m_view->yield_busy());
    QMutexLocker lock(mutex.get());
    QCOMPARE(asked->size(), period == int(RecordsView::Period::Today) ? 2 : 1 + period);
    QVERIFY(asked->mid(1).contains(qMakePair(since, until)));
}

void TestRecordsView::history_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QStringList>("stations");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("verdicts");

    const QStringList camTimes = {"2026-12-12 23:00:00", "2026-12-13 08:00:05", "2026-12-13 08:00:09",
                                  "2026-12-13 09:30:00", "2026-12-13 09:30:02"};
    const QStringList camStations = {"S1", "S1", "S1", "S2", "S2"};
    const QStringList camItems = {"Mic", "FillLight", "Wifi", "Wifi", "Horn"};
    const QStringList camVerdicts = {"fail", "pass", "fail", "pass", "pass"};
    for (const char* typed : {"cam-ab12", "CAM-AB12", "Cam-ab12", "  cam-AB12  "})
        QTest::newRow(typed) << typed << camTimes << camStations << camItems << camVerdicts;
    QTest::newRow("on two days") << "other1" << QStringList{"2026-12-13 09:10:00", "2026-12-14 00:30:00"}
                                 << QStringList{"S1", "S3"} << QStringList{"FillLight", "Horn"}
                                 << QStringList{"pass", "pass"};
    QTest::newRow("unknown") << "nobody" << QStringList() << QStringList() << QStringList() << QStringList();
}

void TestRecordsView::history()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, times);
    QFETCH(QStringList, stations);
    QFETCH(QStringList, items);
    QFETCH(QStringList, verdicts);
    open_view(m_strPath);
    QSignalSpy shown(m_view.data(), &RecordsView::sig_history_shown);
    search(typed);
    QVERIFY(!shown.isEmpty() || shown.wait(10000));
    QCOMPARE(shown.count(), 1);

    const QStandardItemModel* model = m_view->history_model();
    QCOMPARE(model->columnCount(), int(RecordsView::ColumnCount));
    QCOMPARE(column(model, RecordsView::ColumnTime), times);
    QCOMPARE(column(model, RecordsView::ColumnStation), stations);
    QCOMPARE(column(model, RecordsView::ColumnItem), items);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStandardItem* verdict = model->item(row, RecordsView::ColumnVerdict);
        const bool pass = verdicts.at(row) == QLatin1String("pass");
        QCOMPARE(verdict->data(Qt::UserRole).toString(), verdicts.at(row));
        QCOMPARE(verdict->text(), text_of(gLanguageJson, pass ? "Records.Pass" : "Records.Fail"));
        QCOMPARE(verdict->foreground().color(), pass ? QColor(0x2e, 0x7d, 0x32) : QColor(0xc6, 0x28, 0x28));
    }
    if (typed.trimmed().toLower() == QLatin1String("cam-ab12"))
        QCOMPARE(model->item(2, RecordsView::ColumnValue)->text(), QStringLiteral("-82"));
    const QString status = m_view->history_status();
    if (times.isEmpty())
        QCOMPARE(status, text_of(gLanguageJson, "Records.NoHistory"));
    else
        QCOMPARE(status, text_of(gLanguageJson, "Records.HistoryCount").arg(times.size()));
}

void TestRecordsView::charts_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("pass");
    QTest::addColumn<QList<int>>("fail");
    QTest::addColumn<QStringList>("hours");
    QTest::addColumn<QList<int>>("tested");
    QTest::addColumn<QList<int>>("passed");
    QTest::addColumn<QStringList>("failures"); // bottom to top
    QTest::addColumn<QList<int>>("failureCounts");
    QTest::addColumn<QStringList>("counts"); // cameras tested, passed, stations

    QTest::newRow("one day") << local(12, 13, 0) << local(12, 14, 0) << QStringList{"FillLight", "Horn", "Mic", "Wifi"}
                             << QList<int>{2, 1, 1, 1} << QList<int>{0, 1, 0, 3}
                             << QStringList{"08:00", "09:00", "10:00", "11:00"} << QList<int>{1, 2, 2, 1}
                             << QList<int>{0, 2, 0, 1} << QStringList{"Horn", "Wifi"} << QList<int>{1, 3}
                             << QStringList{"5", "3 (60.0%)", "S1, S2, S3"};
    QTest::newRow("morning only, from the evening before")
        << local(12, 12, 22) << local(12, 13, 9) << QStringList{"FillLight", "Mic", "Wifi"} << QList<int>{1, 0, 0}
        << QList<int>{0, 1, 1} << QStringList{"12-12 23:00", "12-13 08:00"} << QList<int>{1, 1} << QList<int>{0, 0}
        << QStringList{"Wifi", "Mic"} << QList<int>{1, 1} << QStringList{"1", "0 (0.0%)", "S1"};
    QStringList many;
    QList<int> manyFail;
    QList<int> manyPass;
    for (int k = 1; k <= 12; ++k) {
        many.append(QStringLiteral("I%1").arg(k, 2, 10, QLatin1Char('0')));
        manyFail.append(k);
        manyPass.append(0);
    }
    QTest::newRow("more failing items than the chart shows")
        << local(12, 15, 0) << local(12, 16, 0) << many << manyPass << manyFail << QStringList{"12:00"} << QList<int>{1}
        << QList<int>{0} << QStringList(many.mid(2)) << manyFail.mid(2) << QStringList{"1", "0 (0.0%)", "S4"};
    // Several days: hours with their dates; a tie at the tenth place goes by name (I03 before Wifi).
    const QStringList week = {"12-12 23:00", "12-13 08:00", "12-13 09:00", "12-13 10:00",
                              "12-13 11:00", "12-14 00:00", "12-15 12:00"};
    const QStringList weekItems = QStringList{"FillLight", "Horn"} + many + QStringList{"Mic", "Wifi"};
    const QList<int> weekPass = QList<int>{2, 2} + manyPass + QList<int>{1, 1};
    const QList<int> weekFail = QList<int>{0, 1} + manyFail + QList<int>{1, 3};
    QTest::newRow("several days") << local(12, 7, 0) << local(12, 16, 0) << weekItems << weekPass << weekFail << week
                                  << QList<int>{1, 1, 2, 2, 1, 1, 1} << QList<int>{0, 0, 2, 0, 1, 1, 0}
                                  << QStringList(many.mid(2)) << manyFail.mid(2)
                                  << QStringList{"6", "3 (50.0%)", "S1, S2, S3, S4"};
    QTest::newRow("nothing") << local(12, 20, 0) << local(12, 21, 0) << QStringList() << QList<int>() << QList<int>()
                             << QStringList() << QList<int>() << QList<int>() << QStringList() << QList<int>()
                             << QStringList{"0", "0", "-"};
}

void TestRecordsView::charts()
{
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QStringList, items);
    QFETCH(QList<int>, pass);
    QFETCH(QList<int>, fail);
    QFETCH(QStringList, hours);
    QFETCH(QList<int>, tested);
    QFETCH(QList<int>, passed);
    QFETCH(QStringList, failures);
    QFETCH(QList<int>, failureCounts);
    QFETCH(QStringList, counts);
    open_view(m_strPath);
    QSignalSpy shown(m_view.data(), &RecordsView::sig_yield_shown);
    m_view->show_custom_period(from, to);
    QVERIFY(!shown.isEmpty() || shown.wait(10000));
    QCOMPARE(shown.count(), 1);

    // Horizontal: the first item stands on top, the last axis category.
    QCOMPARE(reversed(m_view->categories(Chart::Items)), items);
    QList<QBarSet*> sets = m_view->series(Chart::Items)->barSets();
    QCOMPARE(sets.size(), 2);
    QCOMPARE(reversed(values_of(sets.at(0))), pass);
    QCOMPARE(reversed(values_of(sets.at(1))), fail);

    QCOMPARE(m_view->categories(Chart::Hours), hours);
    sets = m_view->series(Chart::Hours)->barSets();
    QCOMPARE(sets.size(), 2);
    QCOMPARE(values_of(sets.at(0)), tested);
    QCOMPARE(values_of(sets.at(1)), passed);

    QCOMPARE(m_view->categories(Chart::Failures), failures);
    sets = m_view->series(Chart::Failures)->barSets();
    QCOMPARE(sets.size(), 1);
    QCOMPARE(values_of(sets.at(0)), failureCounts);

    const char* const labels[] = {"label_tested", "label_passed", "label_stations"};
    const char* const keys[] = {"Records.CamerasTested", "Records.CamerasPassed", "Records.Stations"};
    for (int i = 0; i < 3; ++i) {
        auto* label = m_view->findChild<QLabel*>(QLatin1String(labels[i]));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("%1: %2").arg(text_of(gLanguageJson, keys[i]), counts.at(i)));
    }
    QCOMPARE(m_view->yield_status(), hours.isEmpty() ? text_of(gLanguageJson, "Records.NoRecords") : QString());
}

void TestRecordsView::lateResultIsDropped_data()
{
    QTest::addColumn<bool>("history");
    QTest::newRow("camera history") << true;
    QTest::newRow("line yield") << false;
}

void TestRecordsView::lateResultIsDropped()
{
    QFETCH(bool, history);
    // The first request's read waits; the second one's does not.
    const QDateTime heldSince = local(12, 15, 0);
    std::shared_ptr<Gate> gate = m_gate;
    auto reader = [gate, heldSince](const QString& url, const RecordsQuery::Filter& filter, QString* error) {
        if (filter.serialNumber == QLatin1String("cam-ab12") || filter.since == heldSince) {
            gate->waiting.fetchAndAddOrdered(1);
            gate->open.acquire();
        }
        return RecordsQuery::read(url, filter, error);
    };
    open_view(m_strPath, reader);
    QSignalSpy shown(m_view.data(), history ? &RecordsView::sig_history_shown : &RecordsView::sig_yield_shown);
    QSignalSpy dropped(m_view.data(), &RecordsView::sig_result_dropped);

    if (history)
        search(QStringLiteral("cam-ab12"));
    else
        m_view->show_custom_period(heldSince, local(12, 16, 0));
    QTRY_COMPARE(int(gate->waiting.loadAcquire()), 1);
    if (history)
        search(QStringLiteral("other1"));
    else
        m_view->show_custom_period(local(12, 13, 0), local(12, 14, 0));
    QVERIFY(!shown.isEmpty() || shown.wait(10000));
    QCOMPARE(shown.count(), 1);

    // Now the older read ends: it is counted as dropped and changes nothing.
    gate->open.release();
    QVERIFY(!dropped.isEmpty() || dropped.wait(10000));
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(shown.count(), 1);
    QVERIFY(!m_view->history_busy());
    QVERIFY(!m_view->yield_busy());
    if (history) {
        QCOMPARE(column(m_view->history_model(), RecordsView::ColumnItem), (QStringList{"FillLight", "Horn"}));
        QCOMPARE(m_view->history_status(), text_of(gLanguageJson, "Records.HistoryCount").arg(2));
    } else {
        QCOMPARE(m_view->categories(Chart::Items), (QStringList{"Wifi", "Mic", "Horn", "FillLight"}));
        QCOMPARE(m_view->categories(Chart::Hours).size(), 4);
    }
}

void TestRecordsView::unreadableDatabase_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("content"); // written to url when not empty
    QTest::addColumn<QString>("named");      // how the status names the database
    QTest::newRow("missing file") << "missing.sqlite" << QByteArray() << "missing.sqlite";
    QTest::newRow("not a database") << "notes.sqlite" << QByteArray(4096, 'x') << "notes.sqlite";
    // Nothing listens on port 1 of loopback: refused at once.
    QTest::newRow("PostgreSQL not answering")
        << "postgresql://line:s3cr3t-pw@127.0.0.1:1/records" << QByteArray() << "postgresql://line@127.0.0.1:1/records";
    QTest::newRow("PostgreSQL, short scheme")
        << "postgres://line:s3cr3t-pw@127.0.0.1:1/records" << QByteArray() << "postgresql://line@127.0.0.1:1/records";
}

void TestRecordsView::unreadableDatabase()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!url.startsWith(QLatin1String("postgres"))) {
        url = dir.filePath(url);
        named = dir.filePath(named);
        if (!content.isEmpty()) {
            QFile file(url);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
    }
    open_view(url);
    // The first read, today's yield, failed already.
    const QString prefix = text_of(gLanguageJson, "Records.ReadError").arg(named + QStringLiteral(": "));
    QVERIFY2(m_view->yield_status().startsWith(prefix), qPrintable(m_view->yield_status()));
    QVERIFY(m_view->categories(Chart::Items).isEmpty());
    QVERIFY(m_view->series(Chart::Items)->barSets().at(0)->count() == 0);

    QSignalSpy shown(m_view.data(), &RecordsView::sig_history_shown);
    search(QStringLiteral("CAM-AB12"));
    QVERIFY(!shown.isEmpty() || shown.wait(10000));
    QCOMPARE(m_view->history_model()->rowCount(), 0);
    const QString status = m_view->history_status();
    QVERIFY2(status.startsWith(prefix), qPrintable(status));
    QVERIFY2(!status.contains(QStringLiteral("s3cr3t")), qPrintable(status));
    for (const char* name : {"label_history_status", "label_yield_status"}) {
        auto* label = m_view->findChild<QLabel*>(QLatin1String(name));
        QVERIFY2(label->styleSheet().contains(QStringLiteral("#d40000")), name);
    }
    const QString database = m_view->findChild<QLabel*>(QStringLiteral("label_database"))->text();
    QVERIFY2(database.endsWith(named) && !database.contains(QStringLiteral("s3cr3t")), qPrintable(database));
    // A file that was not there is not made by reading.
    if (!url.startsWith(QLatin1String("postgres")) && content.isEmpty())
        QVERIFY(!QFileInfo::exists(url));
}

void TestRecordsView::textsAndNames_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("en-us") << "en-us";
    QTest::newRow("zh-cn") << "zh-cn";
}

void TestRecordsView::textsAndNames()
{
    QFETCH(QString, code);
    const QJsonObject texts = catalogue(code);
    QVERIFY(!texts.isEmpty());
    const QJsonObject before = gLanguageJson;
    gLanguageJson = texts;
    open_view(m_strPath);
    gLanguageJson = before;

    QCOMPARE(m_view->windowTitle(), text_of(texts, "Records.RecordsView"));
    auto* tabs = m_view->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->tabText(0), text_of(texts, "Records.CameraHistory"));
    QCOMPARE(tabs->tabText(1), text_of(texts, "Records.LineYield"));
    QStringList headers;
    for (int i = 0; i < RecordsView::ColumnCount; ++i)
        headers.append(m_view->history_model()->headerData(i, Qt::Horizontal).toString());
    QCOMPARE(headers, (QStringList{text_of(texts, "Records.Time"), text_of(texts, "Records.Station"),
                                   text_of(texts, "Records.TestItem"), text_of(texts, "Records.Verdict"),
                                   text_of(texts, "Records.Value")}));
    auto* periods = m_view->findChild<QComboBox*>(QStringLiteral("comboBox_period"));
    QStringList shown;
    for (int i = 0; i < periods->count(); ++i)
        shown.append(periods->itemText(i));
    QCOMPARE(shown, (QStringList{text_of(texts, "Records.Today"), text_of(texts, "Records.Yesterday"),
                                 text_of(texts, "Records.Last7Days"), text_of(texts, "Records.Custom")}));
    QCOMPARE(m_view->findChild<QAbstractButton*>(QStringLiteral("btn_search"))->text(),
             text_of(texts, "Records.Search"));
    QCOMPARE(m_view->findChild<QAbstractButton*>(QStringLiteral("btn_refresh"))->text(),
             text_of(texts, "Records.Refresh"));
    const QStringList series = {text_of(texts, "Records.Pass"), text_of(texts, "Records.Fail")};
    QCOMPARE(m_view->series(Chart::Items)->barSets().at(0)->label(), series.at(0));
    QCOMPARE(m_view->series(Chart::Items)->barSets().at(1)->label(), series.at(1));

    // Every control has a name a screen reader can say.
    int controls = 0;
    QStringList unnamed;
    for (QWidget* widget : m_view->findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QComboBox*>(widget) &&
            !qobject_cast<QLineEdit*>(widget) && !qobject_cast<QAbstractSpinBox*>(widget) &&
            !qobject_cast<QTableView*>(widget) && !qobject_cast<QtCharts::QChartView*>(widget))
            continue;
        // Hidden on its own (the table's corner button without a row header): nothing to reach.
        if (!widget->isVisibleTo(widget->parentWidget()))
            continue;
        // The line edit inside a spin box is named by its box.
        if (qobject_cast<QLineEdit*>(widget) && qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
            continue;
        ++controls;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(widget->objectName() + QLatin1Char('/') + QLatin1String(widget->metaObject()->className()));
    }
    QVERIFY(controls >= 10);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char(' '))));
}

void TestRecordsView::recordsButtonOpensOneView()
{
    // The window in a working folder of its own, its records in a file of the
    // test's. It sends nothing until a search is pressed, which this never does.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("config")));
    const QString database = folder.filePath(QStringLiteral("line.sqlite"));
    {
        QFile config(QStringLiteral("config/config.ini"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("[Records]\nDatabase=%1\n").arg(database).toUtf8());
    }
    qRegisterMetaType<PUBLIC_SearchDeviceInfo>("PUBLIC_SearchDeviceInfo");
    auto window = std::make_unique<LineStation>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* button = window->findChild<QAbstractButton*>(QStringLiteral("btn_records"));
    QVERIFY(button);
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(window->findChildren<RecordsView*>().size(), 1);
    }
    RecordsView* view = window->findChildren<RecordsView*>().first();
    QVERIFY(view->isVisible());
    QVERIFY(!view->isModal());
    QCOMPARE(view->url(), database);
    // Closed, it goes; the next click makes a new one.
    QPointer<RecordsView> closed = view;
    QVERIFY(view->close());
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(closed.isNull());
    QTRY_COMPARE(window->findChildren<RecordsView*>().size(), 1);
    QVERIFY(window->findChildren<RecordsView*>().first()->isVisible());
    window.reset();
    QVERIFY(QDir::setCurrent(previous));
}

QTEST_MAIN(TestRecordsView)
#include "test_recordsview.moc"
