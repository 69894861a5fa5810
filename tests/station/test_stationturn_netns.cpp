// A camera's turn at the station against simulated cameras over real HTTP
// Digest, inside the harness's namespaces. Cameras at 192.168.77.(10+i):80,
// admin/admin123; camera 2's upgrade progress climbs for an hour.
#include "../integration/camsimlog.h"
#include "../integration/netnsguard.h"
#include "autotestrun.h"
#include "deviceserver.h"
#include "loginsequence.h"
#include "manualupgrade.h"
#include "public_translate.h"
#include "stationturn.h"
#include "testitems.h"
#include "upgradepipeline.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Runs StationTurn against simulated cameras. It checks both what the turn reports, as result
// lines and records, and which HTTP requests each camera received, counted through CamsimLog. init
// builds a new turn per test and collects its signals; cleanup makes it leave, releases the
// DeviceServer singleton and only then deletes it. Most tests log in with beginAndWait, then drive
// single items or the auto-test run, answering questions through confirm hooks, some of which
// switch cameras while a question is open. Expected texts come from T, which translates keys after
// initTestCase has loaded the English catalogue.
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

PUBLIC_SearchDeviceInfo cameraRecord(int camera)
{
    PUBLIC_SearchDeviceInfo record;
    record.serialNo = QStringLiteral("abcd%1").arg(camera + 1, 12, 10, QLatin1Char('0'));
    record.localIp = QStringLiteral("192.168.77.%1").arg(10 + camera);
    record.httpPort = 80;
    record.user = QStringLiteral("admin");
    record.password = QStringLiteral("admin123");
    return record;
}

QString serialOf(int camera)
{
    // Upper case, unlike the record, because this is the form beginAndWait compares with the
    // login's serial number.
    return QStringLiteral("ABCD%1").arg(camera + 1, 12, 10, QLatin1Char('0'));
}

int requestCount(int camera, const QString& endpoint, const QString& selector = QString())
{
    // Counts the requests logged for one camera to an endpoint, narrowed by selector when one is
    // given. Tests take a count before acting and compare after, since earlier tests may have sent
    // to the same camera.
    return CamsimLog::requests(camera, endpoint, selector).size();
}
} // namespace

class TestStationTurnNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void restoreAnsweredAfterCameraChangeSendsNothing();
    void staleRunLeavesTheNextCamerasRowAlone();
    void restoreWithConfirmation_data();
    void restoreWithConfirmation();
    void stopDuringMicrophoneEndsTheRunAtOnce();
    void printRetryEndsInP2PIdMissing();
    void stuckFirmwareUpgradeFailsWithoutReboot();
    void pinnedCommandStaysInItsSession();

private:
    bool beginAndWait(int camera, int row = -1);
    QStringList texts() const;

    // Made in init and deleted in cleanup, so each test function and row gets its own turn.
    StationTurn* m_turn = nullptr;
    QList<ResultLine> m_lines;
    QList<TestRecord> m_records;
};

void TestStationTurnNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    // Fills gLanguageJson from the English catalogue before any test; if the file does not open,
    // the whole case fails here.
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
}

void TestStationTurnNetns::init()
{
    m_lines.clear();
    m_records.clear();
    m_turn = new StationTurn;
    // Both lists are cleared above, so m_lines and m_records hold only this test's output.
    connect(m_turn, &StationTurn::sig_result_line, this, [this](const ResultLine& line) { m_lines.append(line); });
    connect(m_turn, &StationTurn::sig_record, this, [this](const TestRecord& record) { m_records.append(record); });
}

void TestStationTurnNetns::cleanup()
{
    m_turn->leave();
    // The server first: it waits for every callback, which posts to the turn.
    DeviceServer::release();
    delete m_turn;
    m_turn = nullptr;
}

bool TestStationTurnNetns::beginAndWait(int camera, int row)
{
    m_turn->begin(cameraRecord(camera), row);
    // Waits up to 15 seconds for manual testing with this camera's serial. Checking the serial
    // matters after a switch, when manual_testing may still be true from the previous camera.
    // Returns false on timeout for the caller to QVERIFY.
    return QTest::qWaitFor(
        [this, camera] { return m_turn->manual_testing() && m_turn->login()->serial_number() == serialOf(camera); },
        15000);
}

QStringList TestStationTurnNetns::texts() const
{
    QStringList list;
    for (const ResultLine& line : m_lines)
        list.append(line.text);
    return list;
}

void TestStationTurnNetns::restoreAnsweredAfterCameraChangeSendsNothing()
{
    QVERIFY(beginAndWait(0));
    // While the question is open the operator goes on to camera 1, which
    // logs in, then answers OK.
    bool switched = false;
    // The hook runs while the restore question is open, logs camera 1 in from inside it through
    // qWaitFor's event loop, and then answers yes.
    m_turn->items()->set_confirm_hook([this, &switched](TestItems::Question, const QString&) {
        switched = beginAndWait(1);
        return true;
    });
    m_turn->items()->test_restore(true);
    QVERIFY(switched);
    QTest::qWait(1500); // a restore sent now would have reached camsim by then
    QCOMPARE(requestCount(0, QStringLiteral("frmProductTest"), QStringLiteral("Restore")), 0);
    QCOMPARE(requestCount(1, QStringLiteral("frmProductTest"), QStringLiteral("Restore")), 0);
    // Instead of a restore, the turn reports that the camera changed, and no record names Restore.
    QVERIFY2(texts().contains(T("Tips.CameraChangedNothingSent")), qPrintable(texts().join('|')));
    for (const TestRecord& record : qAsConst(m_records))
        QVERIFY2(record.item != QLatin1String("Restore"), qPrintable(record.text));
    // Camera 1's turn goes on.
    QVERIFY(m_turn->manual_testing());
}

void TestStationTurnNetns::staleRunLeavesTheNextCamerasRowAlone()
{
    // Under the pipeline the run writes into the camera's row; the pipeline
    // object only has to exist for that, it is never started.
    UpgradePipeline pipeline;
    m_turn->set_pipeline(&pipeline);
    AutoTestRun::Selection selection;
    selection.items[AutoTestRun::Restore] = true;
    selection.restoreConfirm = true;
    m_turn->run()->set_selection(selection);
    QList<QPair<int, QString>> rows;
    // Collects every row update with its row number, so camera 0's writes can be told from camera
    // 1's.
    connect(m_turn->run(), &AutoTestRun::sig_update_table_item_state, this, [&rows](int row, const QString& text) {
        rows.append({row, text});
    });
    int questions = 0;
    bool switched = false;
    m_turn->items()->set_confirm_hook([this, &questions, &switched](TestItems::Question, const QString&) {
        // Camera 0's question: its turn ends and camera 1's begins, whose own
        // run asks again (answered no) and finishes before this answer.
        if (++questions == 1) {
            // Begins camera 1 in row 1 from inside camera 0's open question, then waits until
            // camera 1's own run is over.
            m_turn->begin(cameraRecord(1), 1);
            switched = QTest::qWaitFor([this] { return !m_turn->run()->running() && m_turn->manual_testing(); }, 20000);
        }
        // Yes to the first question, camera 0's, and no to the second, camera 1's; neither answer
        // may send a Restore.
        return questions == 1;
    });
    m_turn->begin(cameraRecord(0), 0);
    // Waits until both questions were asked and no run is left running.
    QTRY_VERIFY_WITH_TIMEOUT(questions == 2 && !m_turn->run()->running(), 30000);
    QVERIFY(switched);
    // Gives late updates from camera 0's run time to reach rows.
    QTest::qWait(500);
    QStringList rowOne;
    for (const auto& row : qAsConst(rows)) {
        if (row.first == 1)
            rowOne.append(row.second);
    }
    // Camera 1's own run: its start and its end, nothing of camera 0's.
    QCOMPARE(rowOne, (QStringList{T("TestItems.StartAutoTest"), T("TestItems.AutoTestFinish")}));
    QCOMPARE(requestCount(1, QStringLiteral("frmProductTest"), QStringLiteral("Restore")), 0);
    QCOMPARE(requestCount(0, QStringLiteral("frmProductTest"), QStringLiteral("Restore")), 0);
    // Unhooked before the local pipeline is destroyed at the end of the function.
    m_turn->set_pipeline(nullptr);
}

void TestStationTurnNetns::restoreWithConfirmation_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("cancel") << false;
    // Last: the restore reboots the camera.
    QTest::newRow("ok") << true;
}

void TestStationTurnNetns::restoreWithConfirmation()
{
    QFETCH(bool, answer);
    // Camera 3 is used by no other test here, so its reboot after the ok row touches none of them.
    const int camera = 3;
    QVERIFY(beginAndWait(camera));
    AutoTestRun::Selection selection;
    selection.items[AutoTestRun::Restore] = true;
    selection.restoreConfirm = true;
    m_turn->run()->set_selection(selection);
    QStringList asked;
    m_turn->items()->set_confirm_hook([&asked, answer](TestItems::Question, const QString& text) {
        asked.append(text);
        return answer;
    });
    const int before = requestCount(camera, QStringLiteral("frmProductTest"), QStringLiteral("Restore"));
    m_turn->request_auto_test();
    QTRY_VERIFY_WITH_TIMEOUT(!m_turn->run()->running(), 10000);
    // Exactly one question, the restore tip, whatever the answer.
    QCOMPARE(asked, QStringList{T("Tips.RestoreTips")});
    if (answer) {
        QTRY_VERIFY_WITH_TIMEOUT(texts().contains(T("TestItems.RestoreSuccHint")), 5000);
        // Yes sends exactly one Restore.
        QCOMPARE(requestCount(camera, QStringLiteral("frmProductTest"), QStringLiteral("Restore")), before + 1);
    } else {
        // No: gives time for any Restore to arrive, then checks that none came and that neither
        // result hint was shown.
        QTest::qWait(1000);
        QCOMPARE(requestCount(camera, QStringLiteral("frmProductTest"), QStringLiteral("Restore")), before);
        QVERIFY(!texts().contains(T("TestItems.RestoreSuccHint")));
        QVERIFY(!texts().contains(T("TestItems.RestoreFailHint")));
    }
}

void TestStationTurnNetns::stopDuringMicrophoneEndsTheRunAtOnce()
{
    QVERIFY(beginAndWait(0));
    AutoTestRun::Selection selection;
    selection.items[AutoTestRun::Mic] = true;
    selection.items[AutoTestRun::Wifi] = true;
    m_turn->run()->set_selection(selection);
    // Started only when the stop is requested, so finishedAfter is measured from the stop.
    QElapsedTimer sinceStop;
    bool finished = false;
    qint64 finishedAfter = -1;
    connect(m_turn->run(), &AutoTestRun::sig_finished, this, [&](bool) {
        finished = true;
        finishedAfter = sinceStop.elapsed();
    });
    // Stopped one second into the four seconds of listening.
    connect(m_turn, &StationTurn::sig_result_line, this, [this, &sinceStop](const ResultLine& line) {
        // When the first listening tip appears, a second request_auto_test one second later acts
        // as the stop.
        if (line.text == T("Tips.MicTestTips1"))
            QTimer::singleShot(1000, this, [this, &sinceStop] {
                sinceStop.start();
                m_turn->request_auto_test();
            });
    });
    m_turn->request_auto_test();
    QTRY_VERIFY_WITH_TIMEOUT(finished, 15000);
    // The run must end within one second of the stop, well before the rest of the listening.
    QVERIFY2(finishedAfter >= 0 && finishedAfter < 1000, qPrintable(QString::number(finishedAfter)));
    QTest::qWait(3500); // the rest of the listening and the item's wait, had they gone on
    QVERIFY2(!texts().contains(T("Tips.MicTestTips2")), qPrintable(texts().join('|')));
    QVERIFY(!texts().contains(T("Tips.WifiSignalTestTips")));
    // The stop is reported once, and the run is not reported as finished normally.
    QCOMPARE(texts().filter(T("LineStation.StopPerform")).size(), 1);
    QVERIFY(texts().filter(T("TestItems.AutoTestFinish")).isEmpty());
}

void TestStationTurnNetns::printRetryEndsInP2PIdMissing()
{
    QVERIFY(beginAndWait(0));
    QStringList printed;
    // No P2P identity, before and after the camera was asked again.
    m_turn->items()->set_label_printer(
        [&printed](const QString& sn, const QString& qr, const QString&, const QString&) {
            // Recording sn and qr on each call lets the test count attempts: two, one before and
            // one after the camera was asked again.
            printed.append(sn + QLatin1Char('|') + qr);
            return -2;
        });
    // Baseline of frmAliIoTCfg requests; the retry adds exactly one.
    const int before = requestCount(0, QStringLiteral("frmAliIoTCfg"));
    m_turn->items()->test_print();
    // Item name, verdict and reason are joined as "%1: %2, %3", the form the failing result line
    // is expected to take.
    const QString line =
        QStringLiteral("%1: %2, %3").arg(T("TestItems.Print"), T("Public.Fail"), T("Tips.P2PIdGetFailed"));
    QTRY_VERIFY_WITH_TIMEOUT(texts().contains(line), 5000);
    QCOMPARE(printed.size(), 2);
    QCOMPARE(requestCount(0, QStringLiteral("frmAliIoTCfg")), before + 1);
    QCOMPARE(m_lines.last().color, ResultLine::Fail);
    QCOMPARE(m_records.last().item, QStringLiteral("Print"));
    QCOMPARE(m_records.last().verdict, QStringLiteral("fail"));
    // The printer's return code ends up as the record's value text.
    QCOMPARE(m_records.last().value, QStringLiteral("-2"));
}

void TestStationTurnNetns::stuckFirmwareUpgradeFailsWithoutReboot()
{
    QTemporaryDir dir;
    const QString firmware = dir.filePath(QStringLiteral("firmware.update"));
    {
        QFile file(firmware);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 64 KiB of filler as the firmware image; the inner scope closes the file before the turn
        // reads it.
        file.write(QByteArray(64 * 1024, 'F'));
    }
    StationTurn::Upgrade upgrade;
    upgrade.firmware = true;
    upgrade.firmwarePath = firmware;
    // Set before begin, so the upgrade is part of this camera's turn.
    m_turn->set_upgrade(upgrade);
    // Three polls stand for the ten minutes a camera is given.
    m_turn->upgrade()->set_progress_polls(3);
    m_turn->begin(cameraRecord(2));
    // Result lines of the firmware upgrade start with this tag.
    const QString tag = ManualUpgrade::label(ManualUpgrade::Firmware);
    QTRY_VERIFY_WITH_TIMEOUT(texts().contains(tag + T("Tips.UploadFailed")), 20000);
    QVERIFY(!texts().contains(tag + T("Tips.UploadSuccess")));
    QTest::qWait(1000);
    // After the failed upgrade no reboot request reached the camera.
    QCOMPARE(requestCount(2, QStringLiteral("frmDeviceReboot")), 0);
    QVERIFY(!m_turn->manual_testing());
    // The turn ended: no manual testing and no login.
    QVERIFY(!m_turn->logged_in());
}

void TestStationTurnNetns::pinnedCommandStaysInItsSession()
{
    QVERIFY(beginAndWait(0));
    // Session of camera 0's login; logging camera 1 in afterwards starts a new one.
    const quint64 first = DeviceServer::instance()->session_id();
    QVERIFY(beginAndWait(1));
    const int before = requestCount(1, QStringLiteral("frmDevicePara"));
    // Shared and atomic so the callback may finish after this scope and on another thread;
    // storeRelease and loadAcquire pair the write with the read.
    auto status = std::make_shared<QAtomicInt>(-1);
    {
        // As a dialog of camera 0 would send it, after camera 1 logged in.
        const DeviceServer::SessionPin pin(first);
        DeviceServer::instance()->get_device_info([status](int s, QJsonObject) { status->storeRelease(s); });
    }
    QTRY_VERIFY_WITH_TIMEOUT(status->loadAcquire() >= 0, 5000);
    // The command pinned to the ended session comes back with status 1.
    QCOMPARE(status->loadAcquire(), 1);
    // The same command in the current session goes out.
    auto current = std::make_shared<QAtomicInt>(-1);
    {
        const DeviceServer::SessionPin pin(DeviceServer::instance()->session_id());
        DeviceServer::instance()->get_device_info([current](int s, QJsonObject) { current->storeRelease(s); });
    }
    QTRY_VERIFY_WITH_TIMEOUT(current->loadAcquire() >= 0, 5000);
    QCOMPARE(current->loadAcquire(), 0);
    // Only the current-session command reached camera 1.
    QCOMPARE(requestCount(1, QStringLiteral("frmDevicePara")), before + 1);
}

QTEST_GUILESS_MAIN(TestStationTurnNetns)
#include "test_stationturn_netns.moc"
