// The binocular calibration against simulated two-lens cameras at
// 192.168.77.(10+i), admin/admin123, with camsim's default session rules: the
// calibration's reboot (2 s) forgets the session, so the first state query is
// refused. Camera 0 calibrates after two "in progress" answers, camera 1
// never ends, camera 2 refuses the start, camera 3 holds each keep-alive
// 1.5 s (see ptz.cmake).
#include "../integration/camsimlog.h"
#include "../integration/netnsguard.h"
#include "binocularcalibration.h"
#include "deviceserver.h"
#include "public_translate.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

// Logs in, waiting for a camera that still reboots from an earlier case.
bool login(int camera)
{
    LoginTarget target;
    target.ip = QStringLiteral("192.168.77.%1").arg(10 + camera);
    target.httpPort = 80;
    target.user = QStringLiteral("admin");
    target.password = QStringLiteral("admin123");
    for (int attempt = 0; attempt < 10; ++attempt) {
        auto status = std::make_shared<QAtomicInt>(-1);
        DeviceServer::instance()->login(target, [status](int s, QJsonObject) { status->storeRelease(s); });
        if (!QTest::qWaitFor([&] { return status->loadAcquire() >= 0; }, 10000))
            return false;
        if (status->loadAcquire() == 0)
            return true;
        QTest::qWait(500);
    }
    return false;
}

// Calibration requests of a camera from log entry `from` on, of one "Type"
// (1 start, 0 state query).
QVector<QJsonObject> calibrationRequests(int camera, int type, int from)
{
    QVector<QJsonObject> found;
    const QVector<QJsonObject> entries = CamsimLog::read();
    for (int i = from; i < entries.size(); ++i) {
        const QJsonObject& entry = entries.at(i);
        if (entry.value(QStringLiteral("camera")).toInt(-1) != camera ||
            entry.value(QStringLiteral("endpoint")).toString() != QLatin1String("frmBinocularAdjust") ||
            entry.value(QStringLiteral("digest")).toString() != QLatin1String("ok"))
            continue;
        const QJsonObject body =
            QJsonDocument::fromJson(entry.value(QStringLiteral("body")).toString().toUtf8()).object();
        if (body.value(QStringLiteral("Type")).toInt(-1) == type)
            found.append(entry);
    }
    return found;
}

int countFrom(int camera, const QString& endpoint, int from)
{
    int count = 0;
    const QVector<QJsonObject> entries = CamsimLog::read();
    for (int i = from; i < entries.size(); ++i) {
        const QJsonObject& entry = entries.at(i);
        if (entry.value(QStringLiteral("camera")).toInt(-1) == camera &&
            entry.value(QStringLiteral("endpoint")).toString() == endpoint &&
            entry.value(QStringLiteral("digest")).toString() == QLatin1String("ok"))
            ++count;
    }
    return count;
}

bool rebootedSince(int camera, int from)
{
    const QVector<QJsonObject> entries = CamsimLog::read();
    for (int i = from; i < entries.size(); ++i) {
        if (entries.at(i).value(QStringLiteral("camera")).toInt(-1) == camera &&
            entries.at(i).value(QStringLiteral("event")).toString() == QLatin1String("reboot"))
            return true;
    }
    return false;
}

// Settle past camsim's 2 s reboot, queries 300 ms apart.
constexpr int kSettleMs = 3000;
constexpr int kIntervalMs = 300;
} // namespace

class TestBinocularCalibrationNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void oneCalibrationAtATime();
    void refusedQueryAfterRebootLogsInOnceAndGoesOn();
    void queriesAreBoundedAndEndWithARedLine();
    void refusedStartReportsFailure();
    void leavingTheCameraEndsTheQueries();
    void keepAliveOnItsWayThroughTheRebootLosesNothing();

private:
    BinocularCalibration* m_calibration = nullptr;
    QList<ResultLine> m_lines;
    QList<QPair<bool, int>> m_status;
    QList<bool> m_running;
};

void TestBinocularCalibrationNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
}

void TestBinocularCalibrationNetns::init()
{
    m_lines.clear();
    m_status.clear();
    m_running.clear();
    m_calibration = new BinocularCalibration;
    m_calibration->set_timing(kSettleMs, kIntervalMs, BinocularCalibration::kMaxQueries);
    connect(m_calibration, &BinocularCalibration::sig_result_line, this,
            [this](const ResultLine& line) { m_lines.append(line); });
    connect(m_calibration, &BinocularCalibration::sig_adjust_status, this, [this](bool ok, int mode) {
        m_status.append({ok, mode});
    });
    connect(m_calibration, &BinocularCalibration::sig_running, this,
            [this](bool running) { m_running.append(running); });
}

void TestBinocularCalibrationNetns::cleanup()
{
    DeviceServer::release();
    delete m_calibration;
    m_calibration = nullptr;
}

void TestBinocularCalibrationNetns::oneCalibrationAtATime()
{
    QVERIFY(login(0));
    const int mark = CamsimLog::read().size();
    QVERIFY(m_calibration->start());
    QVERIFY(m_calibration->running());
    QCOMPARE(m_running, QList<bool>{true});
    // A second click while the camera reboots into the first starts nothing.
    QTRY_VERIFY_WITH_TIMEOUT(rebootedSince(0, mark), 5000);
    QVERIFY(!m_calibration->start());
    QTRY_VERIFY_WITH_TIMEOUT(!m_calibration->running(), 20000);
    QCOMPARE(m_running, (QList<bool>{true, false}));
    QCOMPARE(calibrationRequests(0, 1, mark).size(), 1);
}

void TestBinocularCalibrationNetns::refusedQueryAfterRebootLogsInOnceAndGoesOn()
{
    QVERIFY(login(0));
    const int mark = CamsimLog::read().size();
    QVERIFY(m_calibration->start());
    QTRY_VERIFY_WITH_TIMEOUT(!m_calibration->running(), 20000);

    QCOMPARE(m_status, (QList<QPair<bool, int>>{{true, 1}}));
    QCOMPARE(m_lines.size(), 2);
    QCOMPARE(m_lines.at(0).text, T("Tips.StartCalibration"));
    QCOMPARE(m_lines.at(0).color, ResultLine::Prompt);
    QCOMPARE(m_lines.at(1).text, T("Tips.Calibrating"));
    QVERIFY(rebootedSince(0, mark));

    // The first query met the forgotten session; one login, then the camera
    // answered "in progress" twice and then its result.
    const QVector<QJsonObject> queries = calibrationRequests(0, 0, mark);
    QCOMPARE(queries.size(), 4);
    QCOMPARE(queries.first().value(QStringLiteral("status")).toInt(), 403);
    for (int i = 1; i < queries.size(); ++i)
        QCOMPARE(queries.at(i).value(QStringLiteral("status")).toInt(), 200);
    QCOMPARE(countFrom(0, QStringLiteral("frmUserLogin"), mark), 1);
    QCOMPARE(m_calibration->relogins(), 1);
    // Re-logged in with the same camera's credentials: the session works.
    const QString ip = DeviceServer::instance()->device_info().ip;
    QCOMPARE(ip, QStringLiteral("192.168.77.10"));

    // The operator stays with the camera: its keep-alive runs again, in the
    // new session.
    const int after = CamsimLog::read().size();
    QTRY_VERIFY_WITH_TIMEOUT(countFrom(0, QStringLiteral("frmKeepSessionAlive"), after) >= 1, 5000);
    const QVector<QJsonObject> entries = CamsimLog::read();
    for (int i = after; i < entries.size(); ++i) {
        if (entries.at(i).value(QStringLiteral("endpoint")).toString() == QLatin1String("frmKeepSessionAlive") &&
            entries.at(i).value(QStringLiteral("digest")).toString() == QLatin1String("ok"))
            QCOMPARE(entries.at(i).value(QStringLiteral("status")).toInt(), 200);
    }
}

void TestBinocularCalibrationNetns::queriesAreBoundedAndEndWithARedLine()
{
    constexpr int kBound = 5;
    m_calibration->set_timing(kSettleMs, kIntervalMs, kBound);
    QVERIFY(login(1));
    const int mark = CamsimLog::read().size();
    QVERIFY(m_calibration->start());
    QTRY_VERIFY_WITH_TIMEOUT(!m_calibration->running(), 20000);

    QVERIFY(!m_lines.isEmpty());
    QCOMPARE(m_lines.last().text, T("Tips.CalibrationNoResult"));
    QCOMPARE(m_lines.last().color, ResultLine::Fail);
    QVERIFY(m_status.isEmpty());
    QCOMPARE(m_calibration->queries(), kBound);
    QCOMPARE(calibrationRequests(1, 0, mark).size(), kBound);
    QCOMPARE(m_calibration->relogins(), 1);
    // Nothing more is asked.
    QTest::qWait(3 * kIntervalMs);
    QCOMPARE(calibrationRequests(1, 0, mark).size(), kBound);
}

void TestBinocularCalibrationNetns::refusedStartReportsFailure()
{
    QVERIFY(login(2));
    const int mark = CamsimLog::read().size();
    QVERIFY(m_calibration->start());
    QTRY_VERIFY_WITH_TIMEOUT(!m_calibration->running(), 5000);
    QCOMPARE(m_status, (QList<QPair<bool, int>>{{false, 1}}));
    QVERIFY(m_lines.isEmpty());
    QVERIFY(!rebootedSince(2, mark));
    QCOMPARE(calibrationRequests(2, 0, mark).size(), 0);
}

void TestBinocularCalibrationNetns::leavingTheCameraEndsTheQueries()
{
    // Camera 1 never ends; the operator leaves after the second query.
    bool keepGoing = true;
    m_calibration->set_keep_going([&keepGoing] { return keepGoing; });
    QVERIFY(login(1));
    const int mark = CamsimLog::read().size();
    QVERIFY(m_calibration->start());
    QTRY_VERIFY_WITH_TIMEOUT(calibrationRequests(1, 0, mark).size() >= 2, 15000);
    keepGoing = false;
    QTRY_VERIFY_WITH_TIMEOUT(!m_calibration->running(), 5000);
    const int asked = calibrationRequests(1, 0, mark).size();
    QTest::qWait(3 * kIntervalMs);
    QCOMPARE(calibrationRequests(1, 0, mark).size(), asked);
    // No line: the operator is elsewhere.
    QCOMPARE(m_lines.size(), 2);
    QVERIFY(m_status.isEmpty());
    m_calibration->set_keep_going(nullptr);
}

void TestBinocularCalibrationNetns::keepAliveOnItsWayThroughTheRebootLosesNothing()
{
    // The login's first keep-alive is still held by the camera when the start
    // goes out; the reboot cuts it off.
    QVERIFY(login(3));
    const int mark = CamsimLog::read().size();
    QVERIFY(m_calibration->start());
    QTRY_VERIFY_WITH_TIMEOUT(!m_calibration->running(), 20000);
    bool cut = false;
    const QVector<QJsonObject> entries = CamsimLog::read();
    for (int i = mark; i < entries.size(); ++i) {
        const QJsonObject& entry = entries.at(i);
        cut = cut || (entry.value(QStringLiteral("endpoint")).toString() == QLatin1String("frmKeepSessionAlive") &&
                      entry.value(QStringLiteral("heldMs")).toDouble(1500) < 1400);
    }
    QVERIFY(cut);
    // The camera was away on purpose: not lost, and calibrated.
    QCOMPARE(m_status, (QList<QPair<bool, int>>{{true, 1}}));
    QCOMPARE(DeviceServer::instance()->device_info().ip, QStringLiteral("192.168.77.13"));
}

QTEST_MAIN(TestBinocularCalibrationNetns)
#include "test_binocularcalibration_netns.moc"
