// The command channel against simulated cameras over real HTTP Digest, inside
// the harness's namespaces. Camera i answers at 192.168.77.(10+i):80:
//   0 user admin/admin123          1 announces no user (default credentials)
//   2 rotates X-HASH on each reply  3 switches off 3 s after its first login
//   4 100-character user, 200-character password with colons
//   5 never answers frmHold        6 user admin with an empty password
//   7, 8 fail their first 20 / 21 progress polls with HTTP 500
#include "../support/callrecorder.h"
#include "camsimlog.h"
#include "deviceserver.h"
#include "netnsguard.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>

namespace {
using Calls = CallRecorder;

QString cameraIp(int index)
{
    return QStringLiteral("192.168.77.%1").arg(10 + index);
}

// The login target as the window builds it from the discovery record.
LoginTarget targetFor(int index, const QString& announcedUser, const QString& announcedPassword)
{
    LoginTarget target;
    target.ip = cameraIp(index);
    target.httpPort = 80;
    target.deviceName = QStringLiteral("Camera-%1").arg(index);
    // An empty announced user replaces both user and password with DeviceServer's defaults, so the
    // announced password is dropped: the camera 1 row passes "announced-but-unused" and it never
    // reaches the target, while camera 6's empty password stays because its user is not empty.
    target.user = announcedUser.isEmpty() ? QString::fromLatin1(DeviceServer::kDefaultUser) : announcedUser;
    target.password = announcedUser.isEmpty() ? QString::fromLatin1(DeviceServer::kDefaultPassword) : announcedPassword;
    return target;
}

// Returns the status of the first callback, or -1 when none arrives within 10 s; the recorder
// lives in a shared_ptr so a callback that fires after this helper has given up still writes to a
// live object.
int login(const LoginTarget& target, QJsonObject* reply = nullptr)
{
    auto calls = std::make_shared<Calls>();
    DeviceServer::instance()->login(target, [calls](int status, QJsonObject object) { calls->add(status, object); });
    // Waits only for the first answer; a second callback for the same login arriving later is not
    // detected here.
    if (!QTest::qWaitFor([&] { return calls->count() == 1; }, 10000))
        return -1;
    if (reply)
        *reply = calls->at(0).second;
    return calls->at(0).first;
}

// Authenticated HTTP requests the simulator logged for one camera and endpoint.
QVector<QJsonObject> httpRequests(int camera, const QString& endpoint)
{
    QVector<QJsonObject> found;
    // Reads the whole simulator log on each call and keeps entries whose digest check passed;
    // toInt(-1) keeps an entry without a camera field from matching camera 0.
    for (const QJsonObject& entry : CamsimLog::read()) {
        if (entry.value("camera").toInt(-1) == camera && entry.value("endpoint").toString() == endpoint &&
            entry.value("digest").toString() == QLatin1String("ok"))
            found.append(entry);
    }
    return found;
}
} // namespace

class TestSessionNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void logsIn_data();
    void logsIn();
    void wrongPasswordGivesNoSession();
    void tokensAreEchoedAndRotatedXHashReplacesOnlyXHash();
    void switchedOffCameraGoesOfflineAndCommandsStop();
    void heldConnectionFailsWithinTransferLimit();
    void defaultRouteLeavesSessionTokens();
    void fiftyCommandsInFlightEachAnsweredOnce();
    void progressSurvivesTwentyFailedPollsNotTwentyOne_data();
    void progressSurvivesTwentyFailedPollsNotTwentyOne();
};

void TestSessionNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
}

void TestSessionNetns::cleanup()
{
    // Releasing the singleton after every test makes the next test's instance() start without the
    // previous session or heartbeat, which the empty-ip check in wrongPasswordGivesNoSession
    // relies on.
    DeviceServer::release();
}

void TestSessionNetns::logsIn_data()
{
    QTest::addColumn<int>("camera");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("announced credentials") << 0 << "admin"
                                           << "admin123";
    // The user column is empty, so targetFor substitutes the default credentials and the password
    // column is never used.
    QTest::newRow("no user announced: defaults") << 1 << ""
                                                 << "announced-but-unused";
    // 301 bytes together: far past any fixed credential buffer.
    QTest::newRow("long credentials, colons in password") << 4 << QString(100, 'u') << QString("p:").repeated(100);
    // The user is set, so the empty password is sent as it is rather than replaced by the default.
    QTest::newRow("user without password") << 6 << "admin"
                                           << "";
}

void TestSessionNetns::logsIn()
{
    QFETCH(int, camera);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QJsonObject reply;
    // Both the callback status and the camera's own Result field must be 0.
    QCOMPARE(login(targetFor(camera, user, password), &reply), 0);
    QCOMPARE(reply.value("Result").toInt(-1), 0);

    const PUBLIC_DeviceInfo device = DeviceServer::instance()->device_info();
    QCOMPARE(device.ip, cameraIp(camera));
    QVERIFY(!device.serialNumber.isEmpty());
    const PUBLIC_SessionHash hash = DeviceServer::instance()->session_hash();
    QVERIFY(!hash.sHash.isEmpty() && !hash.cHash.isEmpty() && !hash.xHash.isEmpty());

    const QVector<QJsonObject> logins = httpRequests(camera, "frmUserLogin");
    QVERIFY(!logins.isEmpty());
    // Compared as exact text, so key order and spacing of the login body must match; the login
    // carries Dev, which ordinary commands do not.
    QCOMPARE(logins.last().value("body").toString(), QStringLiteral(R"({"Ch":1,"Data":{},"Dev":1,"Type":0})"));
    // The login goes out before any session exists, so it carries no S-HASH.
    QVERIFY(logins.last().value("headers").toObject().value("S-HASH").toString().isEmpty());
    // The heartbeat follows with the new tokens.
    QTRY_VERIFY_WITH_TIMEOUT(!httpRequests(camera, "frmKeepSessionAlive").isEmpty(), 4000);
    // The first keep-alive after login, not merely some later one, must carry tokens the simulator
    // logged as ok.
    QCOMPARE(httpRequests(camera, "frmKeepSessionAlive").first().value("tokens").toString(), QStringLiteral("ok"));
}

void TestSessionNetns::wrongPasswordGivesNoSession()
{
    // Pre-filled so the empty check below proves the callback delivered an empty object instead of
    // leaving the reply untouched.
    QJsonObject reply{{"untouched", true}};
    QCOMPARE(login(targetFor(0, "admin", "wrong"), &reply), 1);
    QVERIFY(reply.isEmpty());
    QVERIFY(DeviceServer::instance()->device_info().ip.isEmpty());
    // The log may already hold camera 0 keep-alives from the logsIn row, so the count is compared
    // before and after the wait instead of against zero.
    const int keepAlives = httpRequests(0, "frmKeepSessionAlive").size();
    QTest::qWait(2500);
    QCOMPARE(httpRequests(0, "frmKeepSessionAlive").size(), keepAlives); // no heartbeat
}

void TestSessionNetns::tokensAreEchoedAndRotatedXHashReplacesOnlyXHash()
{
    QCOMPARE(login(targetFor(2, "admin", "admin123")), 0);
    // Without the heartbeat, keep-alives can neither rotate X-HASH between the two snapshots nor
    // add log entries for this camera.
    DeviceServer::instance()->stop_heart(); // only this test's requests from here on
    // Gives a keep-alive already on the wire time to finish before the tokens are read.
    QTest::qWait(1500);
    const PUBLIC_SessionHash before = DeviceServer::instance()->session_hash();

    auto calls = std::make_shared<Calls>();
    DeviceServer::instance()->transdata("frmVideoParaEx", 0, 1, QJsonObject(),
                                        [calls](int s, QJsonObject r) { calls->add(s, r); });
    QTRY_COMPARE(calls->count(), 1);
    QCOMPARE(calls->at(0).first, 0);
    // With the heartbeat stopped, the last frmVideoParaEx entry is the request just answered.
    const QJsonObject first = httpRequests(2, "frmVideoParaEx").last();
    QCOMPARE(first.value("body").toString(), QStringLiteral(R"({"Ch":1,"Data":{},"Type":0})"));
    QCOMPARE(first.value("headers").toObject().value("X-HASH").toString(), before.xHash);
    QCOMPARE(first.value("tokens").toString(), QStringLiteral("ok"));

    const PUBLIC_SessionHash after = DeviceServer::instance()->session_hash();
    QCOMPARE(after.sHash, before.sHash);
    QCOMPARE(after.cHash, before.cHash);
    // Camera 2 sends a new X-HASH in every reply; S-HASH and C-HASH must survive the rotation
    // unchanged.
    QVERIFY(after.xHash != before.xHash);

    DeviceServer::instance()->transdata("frmVideoParaEx", 0, 1, QJsonObject(),
                                        [calls](int s, QJsonObject r) { calls->add(s, r); });
    QTRY_COMPARE(calls->count(), 2);
    QCOMPARE(calls->at(1).first, 0); // the camera accepted the rotated token
    // The second request must carry the rotated value, not the one captured before.
    QCOMPARE(httpRequests(2, "frmVideoParaEx").last().value("headers").toObject().value("X-HASH").toString(),
             after.xHash);
}

void TestSessionNetns::switchedOffCameraGoesOfflineAndCommandsStop()
{
    // The spy exists before login so an early offline signal cannot be missed.
    QSignalSpy offline(DeviceServer::instance(), &DeviceServer::sig_device_offline);
    QCOMPARE(login(targetFor(3, "admin", "admin123")), 0);
    // The camera switches off 3 s after the login; the next keep-alive fails.
    QTRY_COMPARE_WITH_TIMEOUT(offline.count(), 1, 3000 + 7000);
    QVERIFY(DeviceServer::instance()->device_info().ip.isEmpty());

    auto calls = std::make_shared<Calls>();
    DeviceServer::instance()->transdata("frmVideoParaEx", 0, 1, QJsonObject(),
                                        [calls](int s, QJsonObject r) { calls->add(s, r); });
    // After going offline, a command gets no callback at all within 1 s, and no second offline
    // signal is raised.
    QTest::qWait(1000);
    QCOMPARE(calls->count(), 0);
    QCOMPARE(offline.count(), 1);
}

void TestSessionNetns::heldConnectionFailsWithinTransferLimit()
{
    QCOMPARE(login(targetFor(5, "admin", "admin123")), 0);
    auto calls = std::make_shared<Calls>();
    QElapsedTimer timer;
    timer.start();
    DeviceServer::instance()->transdata("frmHold", 0, 1, QJsonObject(),
                                        [calls](int s, QJsonObject r) { calls->add(s, r); });
    // The 15 s wait is far above the expected limit, so the elapsed-time check below decides the
    // outcome, not this timeout.
    QTRY_COMPARE_WITH_TIMEOUT(calls->count(), 1, 15000);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(calls->at(0).first, 1);
    // The 5-second transfer limit ends it: not sooner, and not a longer limit.
    QVERIFY2(elapsed >= 4500 && elapsed < 6500, qPrintable(QString::number(elapsed)));
}

void TestSessionNetns::defaultRouteLeavesSessionTokens()
{
    QCOMPARE(login(targetFor(1, "", "")), 0);
    const PUBLIC_SessionHash before = DeviceServer::instance()->session_hash();
    int status = -1;
    QJsonObject reply;
    // Camera 1 takes the default credentials and answers with tokens of its own.
    DeviceServer::instance()->send_digest_request_default(
        cameraIp(1), 80, "POST", "frmSysUpdateFree",
        QJsonObject{{"Type", 1}, {"Ch", 1}, {"Dev", 1}, {"Data", QJsonObject()}}, status, reply);
    QCOMPARE(status, 0);
    const PUBLIC_SessionHash after = DeviceServer::instance()->session_hash();
    // Camera 1 answers with tokens of its own, yet all three held tokens stay exactly as they
    // were.
    QCOMPARE(after.sHash, before.sHash);
    QCOMPARE(after.cHash, before.cHash);
    QCOMPARE(after.xHash, before.xHash);
    // The default route sends no S-HASH even though a session is open.
    QVERIFY(
        httpRequests(1, "frmSysUpdateFree").last().value("headers").toObject().value("S-HASH").toString().isEmpty());
}

void TestSessionNetns::fiftyCommandsInFlightEachAnsweredOnce()
{
    QCOMPARE(login(targetFor(0, "admin", "admin123")), 0);
    auto calls = std::make_shared<Calls>();
    // All 50 commands are queued before any of them can be answered.
    for (int i = 0; i < 50; ++i)
        DeviceServer::instance()->transdata("frmVideoParaEx", 0, 1, QJsonObject(),
                                            [calls](int s, QJsonObject r) { calls->add(s, r); });
    QTRY_COMPARE_WITH_TIMEOUT(calls->count(), 50, 20000);
    // A duplicate callback arriving after the 50th would raise the count to 51 and fail the next
    // comparison.
    QTest::qWait(300);
    QCOMPARE(calls->count(), 50);
    int ok = 0;
    for (int i = 0; i < 50; ++i)
        ok += calls->at(i).first == 0 ? 1 : 0;
    QCOMPARE(ok, 50);
}

void TestSessionNetns::progressSurvivesTwentyFailedPollsNotTwentyOne_data()
{
    QTest::addColumn<int>("camera");
    QTest::addColumn<bool>("applied");
    // Camera 7 fails 20 polls and camera 8 fails 21, so exactly 20 consecutive failures are
    // tolerated.
    QTest::newRow("20 failed polls") << 7 << true;
    QTest::newRow("21 failed polls") << 8 << false;
}

void TestSessionNetns::progressSurvivesTwentyFailedPollsNotTwentyOne()
{
    QFETCH(int, camera);
    QFETCH(bool, applied);
    QCOMPARE(login(targetFor(camera, "admin", "admin123")), 0);
    DeviceServer* server = DeviceServer::instance();
    // The heartbeat is stopped so its requests do not interleave with the upgrade sequence.
    server->stop_heart();
    QTemporaryFile package;
    QVERIFY(package.open());
    package.write(QByteArray(4096, 'F'));
    package.flush();
    // The update mode is requested before the upload, and each step must succeed before the next.
    QVERIFY(server->sys_update_free());
    QVERIFY(server->upload_file(package.fileName(), 0, 0));
    QList<int> progress;
    // A short poll interval keeps the test quick; the count rule is the same.
    const bool done = server->wait_upgrade_progress([&progress](int value) { progress.append(value); }, {}, 20);
    QCOMPARE(done, applied);
    if (applied)
        QVERIFY(!progress.isEmpty() && progress.last() >= 100);
    else
        QVERIFY(progress.isEmpty()); // it gave up before the camera ever answered
}

QTEST_GUILESS_MAIN(TestSessionNetns)
#include "test_session_netns.moc"
