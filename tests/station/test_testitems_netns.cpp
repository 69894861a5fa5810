// Test items and the automatic run against simulated cameras over real HTTP
// Digest, inside the harness's namespaces. Cameras at 192.168.77.(10+i):80,
// admin/admin123: 0 answers everything; 1 answers every product test and the
// LTE query with "Result" 7; 2 reports LTE "LinkStatus" 2; 3 answers the fill
// light test 2 s late.
#include "../integration/camsimlog.h"
#include "../integration/netnsguard.h"
#include "autotestrun.h"
#include "deviceserver.h"
#include "public_translate.h"
#include "stationwait.h"
#include "testitems.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

// Drives TestItems and AutoTestRun against the simulated cameras, checking both what the station
// writes and what each camera received. Each test logs DeviceServer in to one camera and starts an
// item or an automatic run. Every ResultLine and TestRecord emitted is gathered into m_seen and
// compared with texts built through the same translation catalogue the code under test uses. Most
// waits are measured on the camera side from CamsimLog request times. init builds a fresh
// StationWait and TestItems for each test, and cleanup releases the server before deleting them;
// declaring ResultLine::Color as a metatype lets it serve as a data column.
Q_DECLARE_METATYPE(ResultLine::Color)

namespace {
// Looks the key up in the catalogue loaded by initTestCase, so expectations follow the catalogue's
// wording instead of hard-coding English text.
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

// Returns true only when the login callback reports status 0 within 10 s; a timeout or any
// non-zero status gives false.
bool login(int camera)
{
    LoginTarget target;
    // Camera index i maps to host number 10 + i, so camera 3 is host 13.
    target.ip = QStringLiteral("192.168.77.%1").arg(10 + camera);
    target.httpPort = 80;
    target.user = QStringLiteral("admin");
    target.password = QStringLiteral("admin123");
    // -1 means no answer yet. The status lives in a shared pointer captured by value, so a
    // callback arriving after qWaitFor has timed out still writes to a live object rather than to
    // this returned frame. Release/acquire makes the store visible if the callback runs on another
    // thread.
    auto status = std::make_shared<QAtomicInt>(-1);
    DeviceServer::instance()->login(target, [status](int s, QJsonObject) { status->storeRelease(s); });
    // qWaitFor keeps the event loop running, so callbacks posted back to this thread are delivered
    // while it waits.
    return QTest::qWaitFor([&] { return status->loadAcquire() >= 0; }, 10000) && status->loadAcquire() == 0;
}

// Authenticated requests of one camera, with their times.
QVector<QJsonObject> requests(int camera, const QString& endpoint, const QString& selector = QString())
{
    return CamsimLog::requests(camera, endpoint, selector);
}

qint64 msBetween(const QJsonObject& a, const QJsonObject& b)
{
    return CamsimLog::msBetween(a, b);
}

// What the station wrote, as the window would show it.
struct Collected
{
    // Every line in emission order, prompts and verdict lines alike.
    QList<ResultLine> lines;
    // One record per finished item; tests wait on its size to know a verdict has arrived.
    QList<TestRecord> records;
    QStringList texts() const
    {
        QStringList list;
        for (const ResultLine& line : lines)
            list.append(line.text);
        return list;
    }
};
} // namespace

class TestTestItemsNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commonItemVerdicts_data();
    void commonItemVerdicts();
    void wifiQualityLines_data();
    void wifiQualityLines();
    void wifiRoundTripShowsDbm();
    void lteLines_data();
    void lteLines();
    void lteWithoutServiceFailsThePipeline();
    void twoLightTestsRevertOnceFiveSecondsAfterTheSecond_data();
    void twoLightTestsRevertOnceFiveSecondsAfterTheSecond();
    void verdictOfEarlierCameraIsDropped();
    void autoRunWritesItemsInOrderWithTheirWaits();
    void stopDuringPtzWaitEndsAtOnce();
    void nothingSelectedWritesStartAndFinishOnly();
    void micListensForFourSeconds();

private:
    void attach();
    // Owned by the test and rebuilt in init, so no signal or state carries over between tests.
    TestItems* m_items = nullptr;
    StationWait* m_wait = nullptr;
    Collected m_seen;
};

void TestTestItemsNetns::initTestCase()
{
    // Skips or fails the whole case outside a private network namespace, where the simulated
    // cameras cannot be reached.
    LS_REQUIRE_PRIVATE_NETNS();
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    // Loaded once for all tests; T depends on it.
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
}

void TestTestItemsNetns::init()
{
    m_seen = Collected();
    m_wait = new StationWait;
    // The wait object must be handed over before any item runs, since items and AutoTestRun share
    // it for their pauses.
    m_items = new TestItems;
    m_items->set_wait(m_wait);
    attach();
}

void TestTestItemsNetns::attach()
{
    // Queued or direct, each emitted line lands in m_seen in the order it was sent.
    connect(m_items, &TestItems::sig_result_line, this, [this](ResultLine line) { m_seen.lines.append(line); });
    connect(m_items, &TestItems::sig_record, this, [this](TestRecord record) { m_seen.records.append(record); });
}

void TestTestItemsNetns::cleanup()
{
    // The server first: it waits for every callback, which posts to the items.
    DeviceServer::release();
    delete m_items;
    delete m_wait;
    m_items = nullptr;
    m_wait = nullptr;
}

void TestTestItemsNetns::commonItemVerdicts_data()
{
    QTest::addColumn<int>("camera");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("prompt");
    // For the passing rows the item writes only its prompt, which is why line count 1 is the
    // check.
    QTest::addColumn<QString>("failLine"); // empty: success writes no line
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("value");
    const struct
    {
        const char* item;
        const char* prompt;
        const char* name;
    } items[] = {
        {"FillLight", "Tips.FillLightTestTips", "TestItems.FillLightTest"},
        {"AlarmLight", "Tips.AlarmLightTestTips", "TestItems.AlarmLightTest"},
        {"IrcutDay", "Tips.IRCutDayTestTips", "TestItems.IRCutDayTest"},
        {"IrcutNight", "Tips.IRCutNightTestTips", "TestItems.IRCutNightTest"},
        {"Horn", "Tips.LoudspeakerTestTips", "TestItems.LoudspeakerTest"},
        {"PTZ", "Tips.PTZTestTips", "TestItems.PTZTest"},
    };
    // Each item gets two rows: camera 0 for the pass case with value 0, camera 1 for the fail case
    // with value 7 and a fail line made of the item name followed by the translated fail word.
    for (const auto& row : items) {
        QTest::newRow(qPrintable(QStringLiteral("%1 passes").arg(row.item)))
            << 0 << row.item << T(row.prompt) << QString() << "pass"
            << "0";
        QTest::newRow(qPrintable(QStringLiteral("%1 with Result 7").arg(row.item)))
            << 1 << row.item << T(row.prompt) << T(row.name) + T("Public.Fail") << "fail"
            << "7";
    }
}

void TestTestItemsNetns::commonItemVerdicts()
{
    QFETCH(int, camera);
    QFETCH(QString, item);
    QFETCH(QString, prompt);
    QFETCH(QString, failLine);
    QFETCH(QString, verdict);
    QFETCH(QString, value);
    QVERIFY(login(camera));
    // The serial number and MAC given here must come back unchanged in the record.
    m_items->set_device(QStringLiteral("SN-%1").arg(camera), QStringLiteral("00:11:22:33:44:55"), QString());
    // Maps an item name to its start method, so one test body covers all six items.
    const QMap<QString, void (TestItems::*)()> start{
        {"FillLight", &TestItems::test_fill_light}, {"AlarmLight", &TestItems::test_alarm_light},
        {"IrcutDay", &TestItems::test_ircut_day},   {"IrcutNight", &TestItems::test_ircut_night},
        {"Horn", &TestItems::test_loudspeaker},     {"PTZ", &TestItems::test_ptz}};
    (m_items->*start.value(item))();
    // Checked with no wait: the prompt is written synchronously, before the camera has answered.
    QCOMPARE(m_seen.texts(), QStringList{prompt}); // at once, in black
    QCOMPARE(m_seen.lines.first().color, ResultLine::Prompt);
    // QTRY polls with the event loop running until the verdict arrives from the camera.
    QTRY_COMPARE(m_seen.records.size(), 1);
    const TestRecord record = m_seen.records.first();
    QCOMPARE(record.item, item);
    QCOMPARE(record.verdict, verdict);
    QCOMPARE(record.value, value);
    QCOMPARE(record.serialNumber, QStringLiteral("SN-%1").arg(camera));
    QCOMPARE(record.mac, QStringLiteral("00:11:22:33:44:55"));
    if (failLine.isEmpty()) {
        QCOMPARE(m_seen.lines.size(), 1);
    } else {
        QCOMPARE(m_seen.lines.size(), 2);
        QCOMPARE(m_seen.lines.at(1).text, failLine);
        QCOMPARE(m_seen.lines.at(1).color, ResultLine::Fail);
        // A failed item also carries its fail line in the record's text.
        QCOMPARE(record.text, failLine);
    }
}

void TestTestItemsNetns::wifiQualityLines_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("text");
    QTest::addColumn<ResultLine::Color>("color");
    const QString quality = T("TestItems.SignalQuality");
    // The rows pin the quality-to-dBm mapping at both ends and the middle: 1 gives -109, 50 gives
    // -70, 100 gives -30. Zero and negative qualities each give their own tip in the fail colour.
    QTest::newRow("50") << 50 << quality + ":-70dBm" << ResultLine::Pass;
    QTest::newRow("1") << 1 << quality + ":-109dBm" << ResultLine::Pass;
    QTest::newRow("100") << 100 << quality + ":-30dBm" << ResultLine::Pass;
    QTest::newRow("not in range") << 0 << T("Tips.WifiSignalTestTips4") << ResultLine::Fail;
    QTest::newRow("no wireless adapter") << -1 << T("Tips.WifiSignalTestTips5") << ResultLine::Fail;
    QTest::newRow("radio off") << -2 << T("Tips.WifiSignalTestTips6") << ResultLine::Fail;
    QTest::newRow("no SSID") << -3 << T("Tips.WifiSignalTestTips7") << ResultLine::Fail;
    QTest::newRow("scan failed") << -4 << T("Tips.WifiSignalTestTips8") << ResultLine::Fail;
}

void TestTestItemsNetns::wifiQualityLines()
{
    QFETCH(int, quality);
    QFETCH(QString, text);
    QFETCH(ResultLine::Color, color);
    const ResultLine line = TestItems::wifi_line(quality);
    QCOMPARE(line.text, text);
    QCOMPARE(line.color, color);
}

void TestTestItemsNetns::wifiRoundTripShowsDbm()
{
    QVERIFY(login(0));
    QByteArray asked;
    // The probe stands in for the local scan: it records the SSID it was asked for and reports
    // quality 50.
    m_items->set_wifi_probe([&asked](const QByteArray& ssid) {
        asked = ssid;
        return 50;
    });
    m_items->test_wifi_signal();
    // Prompt, SSID line and quality line; QTRY waits for the camera's reply.
    QTRY_COMPARE(m_seen.lines.size(), 3);
    QCOMPARE(m_seen.lines.at(0).text, T("Tips.WifiSignalTestTips"));
    QVERIFY2(m_seen.lines.at(1).text.startsWith("SSID : CAMSIM-"), qPrintable(m_seen.lines.at(1).text));
    // mid(7) skips "SSID : ", so this proves the probe was asked for exactly the SSID read from
    // the camera.
    QCOMPARE(asked, m_seen.lines.at(1).text.mid(7).toLocal8Bit());
    QCOMPARE(m_seen.lines.at(2).text, T("TestItems.SignalQuality") + ":-70dBm");
    QCOMPARE(m_seen.lines.at(2).color, ResultLine::Pass);
    // The record keeps the bare dBm number, without the unit.
    QCOMPARE(m_seen.records.last().value, QStringLiteral("-70"));
    // A successful signal test leaves no pipeline error.
    QVERIFY(m_items->pipeline_error().isEmpty());
}

void TestTestItemsNetns::lteLines_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<ResultLine::Color>("color");
    const QByteArray linked = R"("Data":{"Enable":1,"Info":{"InsertedStatus":1,"LinkStatus":1}})";
    // Each row varies one field of an otherwise linked reply. Only a missing or non-numeric Result
    // counts as 0; Enable 0, InsertedStatus 0 or a fractional LinkStatus each fail.
    QTest::newRow("linked") << "{\"Result\":0," + linked + "}" << ResultLine::Pass;
    QTest::newRow("no Result counts as 0") << "{" + linked + "}" << ResultLine::Pass;
    QTest::newRow("Result no number counts as 0") << "{\"Result\":\"x\"," + linked + "}" << ResultLine::Pass;
    QTest::newRow("refused") << "{\"Result\":5," + linked + "}" << ResultLine::Fail;
    // A garbled refusal is still one: a fraction or a code past int is no 0.
    QTest::newRow("Result 1.5") << "{\"Result\":1.5," + linked + "}" << ResultLine::Fail;
    QTest::newRow("Result 2^32") << "{\"Result\":4294967296," + linked + "}" << ResultLine::Fail;
    QTest::newRow("Result -1e300") << "{\"Result\":-1e300," + linked + "}" << ResultLine::Fail;
    QTest::newRow("disabled") << QByteArray(
                                     R"({"Result":0,"Data":{"Enable":0,"Info":{"InsertedStatus":1,"LinkStatus":1}}})")
                              << ResultLine::Fail;
    QTest::newRow("no card") << QByteArray(
                                    R"({"Result":0,"Data":{"Enable":1,"Info":{"InsertedStatus":0,"LinkStatus":1}}})")
                             << ResultLine::Fail;
    QTest::newRow("link 1.5") << QByteArray(
                                     R"({"Result":0,"Data":{"Enable":1,"Info":{"InsertedStatus":1,"LinkStatus":1.5}}})")
                              << ResultLine::Fail;
}

void TestTestItemsNetns::lteLines()
{
    QFETCH(QByteArray, reply);
    QFETCH(ResultLine::Color, color);
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    QVERIFY(doc.isObject());
    QCOMPARE(TestItems::lte_line(0, doc.object()).color, color);
    // The same reply always fails when the first argument is 1, so that argument overrides the
    // reply's content.
    QCOMPARE(TestItems::lte_line(1, doc.object()).color, ResultLine::Fail);
}

void TestTestItemsNetns::lteWithoutServiceFailsThePipeline()
{
    QVERIFY(login(2));
    m_items->test_4g5g();
    // Only the prompt and the link-status line appear; the fail is also stored as pipeline_error.
    QTRY_COMPARE(m_seen.lines.size(), 2);
    QCOMPARE(m_seen.lines.at(0).text, T("Tips.4G5GTestTips1"));
    QCOMPARE(m_seen.lines.at(1).text, T("4G5G.LinkStatus") + ": " + T("4G5G.NoService"));
    QCOMPARE(m_seen.lines.at(1).color, ResultLine::Fail);
    QCOMPARE(m_items->pipeline_error(), T("Tips.4G5GTestFailed"));
    // The CCID is still read and kept even though the test failed.
    QCOMPARE(m_items->ccid(), QStringLiteral("89860000000000000002"));
}

void TestTestItemsNetns::twoLightTestsRevertOnceFiveSecondsAfterTheSecond_data()
{
    QTest::addColumn<QString>("subType");
    QTest::addColumn<QVector<int>>("channels");
    // A plain camera restores channel 1; subtype gundome restores both channels, 1 and 2.
    QTest::newRow("one lens") << QString() << QVector<int>{1};
    QTest::newRow("gundome: both lenses") << QStringLiteral("gundome") << QVector<int>{1, 2};
}

void TestTestItemsNetns::twoLightTestsRevertOnceFiveSecondsAfterTheSecond()
{
    QFETCH(QString, subType);
    QFETCH(QVector<int>, channels);
    QVERIFY(login(0));
    m_items->set_device(QStringLiteral("SN-0"), QString(), subType);
    // Saved sharpness is 40 + 10 per channel (50 and 60), which the check below recomputes from
    // the channel number in each request.
    m_items->set_saved_video_para(1, QJsonObject{{"SharpnessLevel", 50}});
    m_items->set_saved_video_para(2, QJsonObject{{"SharpnessLevel", 60}});
    // Counts earlier frmVideoParaEx requests so that only sets sent by this test are examined.
    const int setsBefore = requests(0, "frmVideoParaEx").size();
    m_items->test_fill_light();
    QTRY_COMPARE(m_seen.records.size(), 1);
    // The second light test starts 2.9 s after the first verdict, inside any revert delay the
    // first one started.
    QTest::qWait(3000 - 100);
    m_items->test_alarm_light();
    QTRY_COMPARE(m_seen.records.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(requests(0, "frmVideoParaEx").size() >= setsBefore + channels.size(), 8000);
    // Waits 2 s more so that a second, late revert would be caught by the size check.
    QTest::qWait(2000);
    const QVector<QJsonObject> sets = requests(0, "frmVideoParaEx").mid(setsBefore);
    // One set per channel: the two light tests produce a single revert, not one each.
    QCOMPARE(sets.size(), channels.size());
    // The channels travel on threads of their own and may arrive in either order.
    QVector<int> sent;
    for (const QJsonObject& set : sets) {
        const QJsonObject body = QJsonDocument::fromJson(set.value("body").toString().toUtf8()).object();
        const int channel = body.value("Ch").toInt();
        QCOMPARE(body.value("Type").toInt(), 1);
        QCOMPARE(body.value("Data").toObject().value("SharpnessLevel").toInt(), 40 + 10 * channel);
        sent.append(channel);
    }
    std::sort(sent.begin(), sent.end());
    QCOMPARE(sent, channels);
    const QVector<QJsonObject> alarm = requests(0, "frmProductTest", "AlarmLight");
    // The revert is timed from the alarm light command, not the fill light one, and must come 4 to
    // 6 s after it.
    const qint64 after = msBetween(alarm.last(), sets.first());
    QVERIFY2(after >= 4000 && after <= 6000, qPrintable(QString::number(after)));
}

void TestTestItemsNetns::verdictOfEarlierCameraIsDropped()
{
    QVERIFY(login(3));
    m_items->test_fill_light(); // camera 3 answers in 2 s
    // Logging in to another camera while camera 3's reply is pending makes that reply belong to an
    // earlier device.
    QVERIFY(login(1));          // the operator went on meanwhile
    QTest::qWait(3000);
    // Only the prompt remains after 3 s: the late verdict writes no line and no record, though
    // camera 3 did receive the command once.
    QCOMPARE(m_seen.texts(), QStringList{T("Tips.FillLightTestTips")});
    QVERIFY(m_seen.records.isEmpty());
    QCOMPARE(requests(3, "frmProductTest", "FillLight").size(), 1);
}

void TestTestItemsNetns::autoRunWritesItemsInOrderWithTheirWaits()
{
    QVERIFY(login(0));
    // Quality 50 makes the Wifi step pass with -70 dBm, matching the expected line.
    m_items->set_wifi_probe([](const QByteArray&) { return 50; });
    AutoTestRun run(m_items, m_wait);
    connect(&run, &AutoTestRun::sig_result_line, this, [this](ResultLine line) { m_seen.lines.append(line); });
    AutoTestRun::Selection selection;
    selection.items[AutoTestRun::FillLight] = true;
    selection.items[AutoTestRun::Horn] = true;
    selection.items[AutoTestRun::Wifi] = true;
    run.set_selection(selection);
    QSignalSpy finished(&run, &AutoTestRun::sig_finished);
    // Returns only when the run has finished, so finished is checked at once with no waiting; its
    // first argument is false for this completed run.
    run.slot_click_start_auto_test(true);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(!run.running());
    const QStringList expected{"******" + T("TestItems.StartAutoTest") + "******",
                               T("Tips.FillLightTestTips"),
                               T("Tips.LoudspeakerTestTips"),
                               T("Tips.WifiSignalTestTips"),
                               "SSID : ",
                               T("TestItems.SignalQuality") + ":-70dBm",
                               "******" + T("TestItems.AutoTestFinish") + "******"};
    QStringList seen = m_seen.texts();
    QCOMPARE(seen.size(), expected.size());
    // The SSID after "SSID : " varies per camera, so only the 7-character prefix is compared.
    seen[4] = seen[4].left(7);
    QCOMPARE(seen, expected);
    QCOMPARE(m_seen.lines.first().color, ResultLine::Marker);
    // The waits, as the camera saw the commands arrive.
    const qint64 fillToHorn =
        msBetween(requests(0, "frmProductTest", "FillLight").last(), requests(0, "frmProductTest", "Horn").last());
    const qint64 hornToWifi =
        msBetween(requests(0, "frmProductTest", "Horn").last(), requests(0, "frmProductTest", "Wifi").last());
    // Measured between command arrivals at the camera: 5 s after fill light and 3 s after the
    // horn, each within 300 ms.
    QVERIFY2(qAbs(fillToHorn - 5000) <= 300, qPrintable(QString::number(fillToHorn)));
    QVERIFY2(qAbs(hornToWifi - 3000) <= 300, qPrintable(QString::number(hornToWifi)));
}

void TestTestItemsNetns::stopDuringPtzWaitEndsAtOnce()
{
    QVERIFY(login(0));
    AutoTestRun run(m_items, m_wait);
    connect(&run, &AutoTestRun::sig_result_line, this, [this](ResultLine line) { m_seen.lines.append(line); });
    AutoTestRun::Selection selection;
    selection.items[AutoTestRun::Ptz] = true;
    selection.items[AutoTestRun::Print] = true;
    run.set_selection(selection);
    QElapsedTimer timer;
    // Fires from inside the blocking run's event loop and presses start again, which stops the
    // run.
    QTimer::singleShot(1000, &run, [&run, &timer] {
        timer.start();
        run.slot_click_start_auto_test(true); // the second press stops
    });
    run.slot_click_start_auto_test(true);
    QVERIFY(timer.isValid());
    // The run must return within 500 ms of the stop press, ending the PTZ wait early.
    QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    // Gives any late step time to write; none may, since Print is never reached after the stop
    // marker.
    QTest::qWait(500);
    const QStringList expected{"******" + T("TestItems.StartAutoTest") + "******", T("Tips.PTZTestTips"),
                               "******" + T("LineStation.StopPerform") + "******"};
    QCOMPARE(m_seen.texts(), expected);
}

void TestTestItemsNetns::nothingSelectedWritesStartAndFinishOnly()
{
    AutoTestRun run(m_items, m_wait);
    connect(&run, &AutoTestRun::sig_result_line, this, [this](ResultLine line) { m_seen.lines.append(line); });
    // With false the run refuses to start and writes nothing, not even the start marker.
    run.slot_click_start_auto_test(false); // neither pipeline nor manual testing: refused
    QVERIFY(m_seen.lines.isEmpty());
    // With nothing selected, the run writes only its start and finish markers.
    run.slot_click_start_auto_test(true);
    const QStringList expected{"******" + T("TestItems.StartAutoTest") + "******",
                               "******" + T("TestItems.AutoTestFinish") + "******"};
    QCOMPARE(m_seen.texts(), expected);
}

void TestTestItemsNetns::micListensForFourSeconds()
{
    QVERIFY(login(0));
    QSignalSpy listen(m_items, &TestItems::sig_send_audio);
    QElapsedTimer timer;
    timer.start();
    // test_mic blocks for the whole listening time, so elapsed time is read right after it
    // returns.
    m_items->test_mic();
    const qint64 elapsed = timer.elapsed();
    // 4000 ms of listening between the two prompts.
    QVERIFY2(elapsed >= 4000 - 50 && elapsed < 5500, qPrintable(QString::number(elapsed)));
    // Audio is sent exactly once during the test.
    QCOMPARE(listen.count(), 1);
    QCOMPARE(m_seen.texts(), (QStringList{T("Tips.MicTestTips1"), T("Tips.MicTestTips2")}));
}

QTEST_GUILESS_MAIN(TestTestItemsNetns)
#include "test_testitems_netns.moc"
