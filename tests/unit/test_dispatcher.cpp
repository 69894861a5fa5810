// DeviceServer's command routes, login and heartbeat against a scripted HTTP
// server on 127.0.0.1. The login target has an empty user, so no Digest
// challenge is involved; Digest itself is tested against the simulator.
#include "../support/callrecorder.h"
#include "../support/scriptedhttpserver.h"
#include "deviceserver.h"

#include <QDir>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

namespace {
using Response = ScriptedHttpServer::Response;

// Has no channel count or RTSP port, so the login test can check the values used when they are
// absent.
const QByteArray kLoginReply =
    R"({"Result":0,"Data":{"SerialNumber":"ABCD000000000001","AlarmInPortNum":2,"DVRType":1}})";

using Calls = CallRecorder;

// Counts the entries of /proc/self/fd, so this only works on Linux. It is used only to compare
// readings before and after, so a constant offset does not matter.
int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

// Each entry in /proc/self/task is one thread of this process.
int runningThreads()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

// Returns everything after the first blank line. If there is none, indexOf gives -1 and mid(3)
// returns the text from byte 3, which will not match an expected body.
QByteArray bodyOf(const QByteArray& request)
{
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}

// Returns the second space-separated word of the request line, e.g. /digest/frmUserLogin from
// "POST /digest/frmUserLogin HTTP/1.1". value(1) gives an empty array when that word is missing.
QByteArray pathOf(const QByteArray& request)
{
    return request.left(request.indexOf("\r\n")).split(' ').value(1);
}
} // namespace

class TestDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void transdataBeforeLoginSendsNothing();
    void loginSetsDeviceTokensAndHeartbeat();
    void failedLoginSetsNothing();
    void transdataEnvelopeAndMapping_data();
    void transdataEnvelopeAndMapping();
    void repliesRefreshOnlyTheTokensThey_bring();
    void defaultRouteNeverTouchesSession();
    void lostCameraGoesOfflineOnce();
    void fiftyInFlightEachCalledOnce();
    void thousandRequestsLeaveNoThreadOrDescriptor();

private:
    void loginToServer();
    // Created in init() and deleted in cleanup(), so requests() holds only the current test's
    // traffic.
    ScriptedHttpServer* m_server = nullptr;
};

void TestDispatcher::init()
{
    m_server = new ScriptedHttpServer;
    // A default answer for keep-alives, so the heartbeat succeeds unless a test swaps it out.
    m_server->setDefault("/digest/frmKeepSessionAlive", ScriptedHttpServer::ok(R"({"Result":0})"));
}

void TestDispatcher::cleanup()
{
    // The DeviceServer singleton is released before the scripted server is deleted.
    DeviceServer::release();
    delete m_server;
    m_server = nullptr;
}

void TestDispatcher::loginToServer()
{
    // Queued for the login request; its three token headers become the session tokens.
    m_server->push(ScriptedHttpServer::ok(kLoginReply, {"S-HASH: s1", "C-HASH: c1", "X-HASH: x1"}));
    LoginTarget target;
    target.ip = QStringLiteral("127.0.0.1");
    target.httpPort = m_server->port();
    target.deviceName = QStringLiteral("Camera-0");
    // Held by shared_ptr and captured by value, so the recorder lives as long as any copy of the
    // callback, on whichever thread that copy runs.
    auto calls = std::make_shared<Calls>();
    DeviceServer::instance()->login(target, [calls](int status, QJsonObject reply) { calls->add(status, reply); });
    // Login is asynchronous; QTRY_COMPARE spins the event loop until the callback has been
    // recorded.
    QTRY_COMPARE(calls->count(), 1);
    // Status 0 means the login succeeded.
    QCOMPARE(calls->at(0).first, 0);
}

void TestDispatcher::transdataBeforeLoginSendsNothing()
{
    auto calls = std::make_shared<Calls>();
    DeviceServer::instance()->transdata("frmVideoParaEx", 3, 0, QJsonObject(),
                                        [calls](int status, QJsonObject reply) { calls->add(status, reply); });
    // Waits long enough for a stray request to appear; neither a callback nor a connection may
    // show up.
    QTest::qWait(300);
    QCOMPARE(calls->count(), 0);
    QCOMPARE(m_server->connections(), 0);
}

void TestDispatcher::loginSetsDeviceTokensAndHeartbeat()
{
    loginToServer();
    const QByteArray login = m_server->requests().value(0);
    QCOMPARE(pathOf(login), QByteArray("/digest/frmUserLogin"));
    // Keys come in sorted order, with the Dev and Ch of 1 used for session commands.
    QCOMPARE(bodyOf(login), QByteArray(R"({"Ch":1,"Data":{},"Dev":1,"Type":0})"));
    QVERIFY(!login.contains("HASH")); // a login never sends old tokens

    const PUBLIC_DeviceInfo device = DeviceServer::instance()->device_info();
    QCOMPARE(device.ip, QStringLiteral("127.0.0.1"));
    QCOMPARE(device.serialNumber, QStringLiteral("ABCD000000000001"));
    QCOMPARE(device.deviceName, QStringLiteral("Camera-0"));
    QCOMPARE(device.chanNum, 1);  // absent: 1
    QCOMPARE(device.rtspPort, 0); // absent: 0
    QCOMPARE(device.alarmInPortNum, 2);
    QCOMPARE(device.dvrType, 1);
    QCOMPARE(device.protocol, QStringLiteral("V7I"));
    // The tokens from the login reply's headers are stored.
    QCOMPARE(DeviceServer::instance()->session_hash().cHash, QStringLiteral("c1"));

    // The heartbeat runs with the new tokens, once a second.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requests().size() >= 3, 4000);
    // Index 1 is the first keep-alive after the login.
    const QByteArray keepAlive = m_server->requests().value(1);
    QCOMPARE(pathOf(keepAlive), QByteArray("/digest/frmKeepSessionAlive"));
    QCOMPARE(bodyOf(keepAlive), QByteArray(R"({"Ch":1,"Data":{},"Dev":1,"Type":0})"));
    // The keep-alive echoes the tokens from the login reply.
    QVERIFY(keepAlive.contains("\r\nS-HASH: s1\r\n") && keepAlive.contains("\r\nX-HASH: x1\r\n"));
}

void TestDispatcher::failedLoginSetsNothing()
{
    // A 401 on the login must give callback status 1 with an empty reply and no device info.
    m_server->push(ScriptedHttpServer::status(401));
    LoginTarget target;
    target.ip = QStringLiteral("127.0.0.1");
    target.httpPort = m_server->port();
    auto calls = std::make_shared<Calls>();
    DeviceServer::instance()->login(target, [calls](int status, QJsonObject reply) { calls->add(status, reply); });
    QTRY_COMPARE(calls->count(), 1);
    QCOMPARE(calls->at(0).first, 1);
    QVERIFY(calls->at(0).second.isEmpty());
    QVERIFY(DeviceServer::instance()->device_info().ip.isEmpty());
    // Longer than one heartbeat period, so a heartbeat that had started would have sent a second
    // request.
    QTest::qWait(1500);
    QCOMPARE(m_server->requests().size(), 1); // no heartbeat
}

void TestDispatcher::transdataEnvelopeAndMapping_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("emptyReply");
    // Columns: the raw HTTP reply, the expected callback status, and whether the object passed to
    // the callback is empty.
    QTest::newRow("Result 0") << ScriptedHttpServer::ok(R"({"Result":0,"Data":{"A":1}})").raw << 0 << false;
    QTest::newRow("Result 5") << ScriptedHttpServer::ok(R"({"Result":5})").raw << 5 << false;
    // A missing or non-numeric Result counts as 0, and the JSON is still handed over.
    QTest::newRow("no Result") << ScriptedHttpServer::ok(R"({"Data":{}})").raw << 0 << false;
    QTest::newRow("Result not a number") << ScriptedHttpServer::ok(R"({"Result":"x"})").raw << 0 << false;
    // A code past int or with a fraction is still the camera's refusal, never success.
    QTest::newRow("Result past int") << ScriptedHttpServer::ok(R"({"Result":4294967296})").raw << 2147483647 << false;
    // -1e300 is clamped to the int minimum. It is written as -2147483647 - 1 because the literal
    // 2147483648 alone does not fit in int.
    QTest::newRow("Result below int") << ScriptedHttpServer::ok(R"({"Result":-1e300})").raw << int(-2147483647 - 1)
                                      << false;
    // The fraction is dropped: 2.5 gives 2.
    QTest::newRow("Result 2.5") << ScriptedHttpServer::ok(R"({"Result":2.5})").raw << 2 << false;
    // An HTTP 200 body that is not JSON gives status 0 with an empty object.
    QTest::newRow("not JSON") << ScriptedHttpServer::ok("not json").raw << 0 << true;
    // A failed transfer gives status 1 with an empty object.
    QTest::newRow("HTTP 500") << ScriptedHttpServer::status(500).raw << 1 << true;
}

void TestDispatcher::transdataEnvelopeAndMapping()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, status);
    QFETCH(bool, emptyReply);
    // Login comes first, because transdata sends nothing before it.
    loginToServer();
    m_server->push(Response{raw, false});
    auto calls = std::make_shared<Calls>();
    // Keys inserted out of order: the wire carries them sorted.
    DeviceServer::instance()->transdata("frmVideoParaEx", 3, 0,
                                        QJsonObject{{"Z", 1}, {"A", QJsonObject{{"y", 2}, {"b", 3}}}},
                                        [calls](int s, QJsonObject reply) { calls->add(s, reply); });
    QTRY_COMPARE(calls->count(), 1);
    QCOMPARE(calls->at(0).first, status);
    QCOMPARE(calls->at(0).second.isEmpty(), emptyReply);

    QByteArray command;
    for (const QByteArray& request : m_server->requests()) {
        // Keep-alives are interleaved, so the command is found by its path, and the last match is
        // kept.
        if (pathOf(request) == "/digest/frmVideoParaEx")
            command = request;
    }
    // transdata's 3 and 0 become Type and Ch, no Dev key is sent, and nested keys are sorted as
    // well.
    QCOMPARE(bodyOf(command), QByteArray(R"({"Ch":0,"Data":{"A":{"b":3,"y":2},"Z":1},"Type":3})"));
    // Makes sure the callback is not called a second time.
    QTest::qWait(100);
    QCOMPARE(calls->count(), 1);
}

void TestDispatcher::repliesRefreshOnlyTheTokensThey_bring()
{
    loginToServer();
    // This reply brings only an X-HASH header.
    m_server->push(ScriptedHttpServer::ok(R"({"Result":0})", {"X-HASH: x2"}));
    auto calls = std::make_shared<Calls>();
    DeviceServer::instance()->transdata("frmA", 0, 1, QJsonObject(),
                                        [calls](int s, QJsonObject r) { calls->add(s, r); });
    QTRY_COMPARE(calls->count(), 1);
    const PUBLIC_SessionHash hash = DeviceServer::instance()->session_hash();
    QCOMPARE(hash.sHash, QStringLiteral("s1"));
    QCOMPARE(hash.cHash, QStringLiteral("c1"));
    QCOMPARE(hash.xHash, QStringLiteral("x2"));

    int status = -1;
    QJsonObject reply;
    m_server->push(ScriptedHttpServer::ok(R"({"Result":0})"));
    // The synchronous route returns status and reply through its out-parameters.
    DeviceServer::instance()->send_digest_request_sync("POST", "frmB", QJsonObject(), status, reply);
    QCOMPARE(status, 0);
    const QByteArray sent = m_server->requests().last();
    QVERIFY(sent.contains("\r\nX-HASH: x2\r\n")); // the next request carries the new token
}

void TestDispatcher::defaultRouteNeverTouchesSession()
{
    loginToServer();
    // A default (not queued) answer: libcurl repeats a Digest request that was
    // never challenged, and the scripted server does not challenge.
    m_server->setDefault(
        "/digest/frmSysUpdateFree",
        ScriptedHttpServer::ok(R"({"Result":0})", {"S-HASH: other", "C-HASH: other", "X-HASH: other"}));
    int status = -1;
    QJsonObject reply;
    // The default route takes its own address and port, and it neither sends the session's tokens
    // nor updates them.
    DeviceServer::instance()->send_digest_request_default("127.0.0.1", m_server->port(), "POST", "frmSysUpdateFree",
                                                          QJsonObject(), status, reply);
    QCOMPARE(status, 0);
    const PUBLIC_SessionHash hash = DeviceServer::instance()->session_hash();
    QCOMPARE(hash.sHash, QStringLiteral("s1"));
    QCOMPARE(hash.xHash, QStringLiteral("x1"));
    QVERIFY(!m_server->requests().last().contains("HASH")); // no tokens on the default route
}

void TestDispatcher::lostCameraGoesOfflineOnce()
{
    loginToServer();
    QSignalSpy offline(DeviceServer::instance(), &DeviceServer::sig_device_offline);
    // Restarting the heartbeat must not leave two chains that each report the loss.
    DeviceServer::instance()->start_heart();
    DeviceServer::instance()->start_heart();
    // Lets the restarted heartbeat run against the OK default before keep-alives start failing.
    QTest::qWait(200);
    // From here on, every keep-alive fails with HTTP 500.
    m_server->setDefault("/digest/frmKeepSessionAlive", ScriptedHttpServer::status(500));
    // Seven seconds leaves room for several one-second keep-alive rounds before the loss is
    // declared; exactly one signal is expected.
    QTRY_COMPARE_WITH_TIMEOUT(offline.count(), 1, 7000);
    // Going offline clears the device info but keeps the tokens.
    QVERIFY(DeviceServer::instance()->device_info().ip.isEmpty());
    QCOMPARE(DeviceServer::instance()->session_hash().sHash, QStringLiteral("s1")); // tokens stay

    const int before = m_server->requests().size();
    auto calls = std::make_shared<Calls>();
    DeviceServer::instance()->transdata("frmA", 0, 1, QJsonObject(),
                                        [calls](int s, QJsonObject r) { calls->add(s, r); });
    // Covers two heartbeat periods; the heartbeat has stopped, and transdata sends nothing while
    // offline.
    QTest::qWait(2500);
    QCOMPARE(calls->count(), 0);
    QCOMPARE(m_server->requests().size(), before); // neither commands nor keep-alives
    QCOMPARE(offline.count(), 1);
}

void TestDispatcher::fiftyInFlightEachCalledOnce()
{
    loginToServer();
    m_server->setDefault("/digest/frmMany", ScriptedHttpServer::ok(R"({"Result":0})"));
    auto calls = std::make_shared<Calls>();
    // Captured by reference. Each callback increments it before recording the call, so once the
    // count reaches 50 no callback touches it again.
    std::atomic<int> wrongThread{0};
    QThread* gui = QThread::currentThread();
    // i goes into the Ch argument, so the 50 commands differ.
    for (int i = 0; i < 50; ++i)
        DeviceServer::instance()->transdata("frmMany", 0, i, QJsonObject(),
                                            [calls, gui, &wrongThread](int s, QJsonObject r) {
                                                if (QThread::currentThread() == gui)
                                                    ++wrongThread; // callbacks run on the request's own thread
                                                calls->add(s, r);
                                            });
    QTRY_COMPARE_WITH_TIMEOUT(calls->count(), 50, 10000);
    // A second look after 200 ms catches any duplicate callback.
    QTest::qWait(200);
    QCOMPARE(calls->count(), 50);
    QCOMPARE(wrongThread.load(), 0);
    // Only statuses are compared; callbacks may finish in any order, so at(i) is not tied to
    // channel i.
    for (int i = 0; i < 50; ++i)
        QCOMPARE(calls->at(i).first, 0);
}

void TestDispatcher::thousandRequestsLeaveNoThreadOrDescriptor()
{
    loginToServer();
    // The heartbeat is stopped so its own work does not move the thread and descriptor counts.
    DeviceServer::instance()->stop_heart();
    m_server->setDefault("/digest/frmMany", ScriptedHttpServer::ok(R"({"Result":0})"));
    // Warm up once so lazily created objects are not counted as leaks.
    auto warm = std::make_shared<Calls>();
    DeviceServer::instance()->transdata("frmMany", 0, 1, QJsonObject(),
                                        [warm](int s, QJsonObject r) { warm->add(s, r); });
    QTRY_COMPARE(warm->count(), 1);
    QTest::qWait(200);
    // The baseline is taken after the warm-up and a short pause.
    const int threadsBefore = runningThreads();
    const int descriptorsBefore = openDescriptors();

    auto calls = std::make_shared<Calls>();
    // 20 batches of 50 make 1000 requests; each batch is awaited before the next starts, so at
    // most 50 are in flight.
    for (int batch = 0; batch < 20; ++batch) {
        for (int i = 0; i < 50; ++i)
            DeviceServer::instance()->transdata("frmMany", 0, i, QJsonObject(),
                                                [calls](int s, QJsonObject r) { calls->add(s, r); });
        QTRY_COMPARE_WITH_TIMEOUT(calls->count(), (batch + 1) * 50, 20000);
    }
    // Threads and descriptors may close a little after the last callback, hence the retrying
    // comparisons.
    QTRY_COMPARE_WITH_TIMEOUT(runningThreads(), threadsBefore, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(), descriptorsBefore, 5000);
}

// A GUI-less main for the dispatcher tests.
QTEST_GUILESS_MAIN(TestDispatcher)
#include "test_dispatcher.moc"
