// The session belongs to the camera logged in last: late replies, failures
// and tokens of an earlier camera never reach it, and closing with requests in
// flight is bounded and safe. Two scripted cameras on 127.0.0.1 stand for two
// cameras on the line (no Digest: the targets have an empty user).
#include "../support/callrecorder.h"
#include "../support/scriptedhttpserver.h"
#include "deviceserver.h"
#include "httprequestutils.h"
#include "senseconnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <future>
#include <memory>

namespace {
using Server = ScriptedHttpServer;
using Calls = CallRecorder;

QByteArray loginReply(const QByteArray& serial)
{
    // The serial is spliced into the JSON unescaped, so it must be plain text; with "B" the body
    // is {"Result":0,"Data":{"SerialNumber":"B"}}, and lateLoginReplyIsDropped reads that back as
    // serialNumber.
    return R"({"Result":0,"Data":{"SerialNumber":")" + serial + R"("}})";
}

Server::Response loginResponse(const QByteArray& name)
{
    // Each token is its header letter plus the name, so loginResponse("B") hands out sB, cB and
    // xB; the tests tell whose token a request carries by these values.
    return Server::ok(loginReply(name), {"S-HASH: s" + name, "C-HASH: c" + name, "X-HASH: x" + name});
}

LoginTarget targetOf(const Server& camera)
{
    // Only ip and port are set and every other field keeps its default, so the two cameras differ
    // only by port and device_info().httpPort shows which one is current.
    LoginTarget target;
    target.ip = QStringLiteral("127.0.0.1");
    target.httpPort = camera.port();
    return target;
}

int runningThreads()
{
    // Each entry of /proc/self/task is one thread of this process, so the count shows whether
    // release() left threads behind; it works only on Linux.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

// Requests a camera received on one endpoint.
QList<QByteArray> requestsTo(const Server& camera, const QByteArray& endpoint)
{
    QList<QByteArray> found;
    for (const QByteArray& request : camera.requests()) {
        // The trailing space ends the path, so an endpoint does not also match a longer name that
        // starts with it.
        if (request.startsWith("POST /digest/" + endpoint + " "))
            found.append(request);
    }
    return found;
}

std::shared_ptr<Calls> login(const Server& camera)
{
    // The recorder is shared with the callback, so it stays alive however late the callback runs
    // and the caller can poll it.
    auto calls = std::make_shared<Calls>();
    DeviceServer::instance()->login(targetOf(camera),
                                    [calls](int status, QJsonObject reply) { calls->add(status, reply); });
    return calls;
}

// The login's status once its callback ran, -1 when it never did.
int loginAndWait(const Server& camera)
{
    auto calls = login(camera);
    // qWaitFor keeps the event loop running while it waits, which the login reply needs in order
    // to be delivered.
    if (!QTest::qWaitFor([&] { return calls->count() == 1; }, 10000))
        return -1;
    return calls->at(0).first;
}

std::shared_ptr<Calls> transdata(const QString& endpoint)
{
    auto calls = std::make_shared<Calls>();
    DeviceServer::instance()->transdata(endpoint, 0, 1, QJsonObject(),
                                        [calls](int status, QJsonObject reply) { calls->add(status, reply); });
    return calls;
}
} // namespace

// Every slot starts with two fresh scripted cameras from init() and ends in cleanup() by releasing
// the DeviceServer singleton, so each test's instance() begins without a session.
class TestSessionIntegrity : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void deadCameraFailureLeavesNextSession();
    void slowKeepAliveOfPreviousCameraStoresNothing();
    void lateLoginReplyIsDropped();
    void echoedTokensNeverUndoRenewal_data();
    void echoedTokensNeverUndoRenewal();
    void closingWithRequestsInFlightIsBoundedAndSafe();

private:
    Server* m_cameraA = nullptr;
    Server* m_cameraB = nullptr;
};

void TestSessionIntegrity::init()
{
    m_cameraA = new Server;
    m_cameraB = new Server;
    // Only B answers keep-alives and frmVideoParaEx by default; A's keep-alive behaviour and both
    // login replies are set by each test.
    m_cameraB->setDefault("/digest/frmKeepSessionAlive", Server::ok(R"({"Result":0})"));
    m_cameraB->setDefault("/digest/frmVideoParaEx", Server::ok(R"({"Result":0})"));
}

void TestSessionIntegrity::cleanup()
{
    // The singleton goes before the cameras, so its requests end while their servers still exist.
    DeviceServer::release();
    delete m_cameraA;
    delete m_cameraB;
    m_cameraA = m_cameraB = nullptr;
}

void TestSessionIntegrity::deadCameraFailureLeavesNextSession()
{
    // Camera A is unplugged right after its login: its keep-alive hangs until
    // the transfer limit while the operator logs in to B.
    m_cameraA->setDefault("/digest/frmKeepSessionAlive", Server::Response{QByteArray(), true, 0});
    m_cameraA->push(loginResponse("A"));
    m_cameraB->push(loginResponse("B"));
    DeviceServer* server = DeviceServer::instance();
    QSignalSpy offline(server, &DeviceServer::sig_device_offline);
    QSignalSpy beats(server, &DeviceServer::sig_heart_beat);

    // A must be logged in and must have sent its first keep-alive before B's login, so that
    // keep-alive is still hanging when B becomes current.
    QCOMPARE(loginAndWait(*m_cameraA), 0);
    QTRY_COMPARE(requestsTo(*m_cameraA, "frmKeepSessionAlive").size(), 1);
    QCOMPARE(loginAndWait(*m_cameraB), 0);
    QCOMPARE(server->device_info().httpPort, int(m_cameraB->port()));

    // A's keep-alive fails at its 5 s limit; then B's heartbeat runs.
    QTRY_VERIFY_WITH_TIMEOUT(beats.contains(QVariantList{false}), 8000);
    QTRY_VERIFY_WITH_TIMEOUT(requestsTo(*m_cameraB, "frmKeepSessionAlive").size() >= 2, 4000);
    // A failure from the earlier camera neither reports the device offline nor moves the session
    // away from B.
    QCOMPARE(offline.count(), 0);
    QCOMPARE(server->device_info().httpPort, int(m_cameraB->port()));

    auto calls = transdata(QStringLiteral("frmVideoParaEx"));
    QTRY_COMPARE(calls->count(), 1);
    QCOMPARE(calls->at(0).first, 0);
    // No request to A ever carries B's S-HASH or X-HASH, and every keep-alive to B carries both as
    // whole header lines, which the surrounding CRLFs enforce.
    for (const QByteArray& request : m_cameraA->requests())
        QVERIFY2(!request.contains("HASH: sB") && !request.contains("HASH: xB"), request.constData());
    for (const QByteArray& request : requestsTo(*m_cameraB, "frmKeepSessionAlive"))
        QVERIFY2(request.contains("\r\nS-HASH: sB\r\n") && request.contains("\r\nX-HASH: xB\r\n"), request.constData());
}

void TestSessionIntegrity::slowKeepAliveOfPreviousCameraStoresNothing()
{
    // A's keep-alive answers late with a renewed token, after B is current.
    m_cameraA->setDefault("/digest/frmKeepSessionAlive",
                          Server::delayed(Server::ok(R"({"Result":0})", {"X-HASH: xA-renewed"}), 1500));
    m_cameraA->push(loginResponse("A"));
    m_cameraB->push(loginResponse("B"));
    DeviceServer* server = DeviceServer::instance();
    QCOMPARE(loginAndWait(*m_cameraA), 0);
    QTRY_COMPARE(requestsTo(*m_cameraA, "frmKeepSessionAlive").size(), 1);
    QCOMPARE(loginAndWait(*m_cameraB), 0);
    // Counted once B is current; A's keep-alive answers 1.5 s late with xA-renewed, and after that
    // no further keep-alive may go to A.
    const int keepAlivesToA = requestsTo(*m_cameraA, "frmKeepSessionAlive").size();

    // Waiting for two keep-alives to B, up to 6 s, lets A's reply land first after its 1500 ms
    // delay, so the token check below runs after it.
    QTRY_VERIFY_WITH_TIMEOUT(requestsTo(*m_cameraB, "frmKeepSessionAlive").size() >= 2, 6000);
    QCOMPARE(server->session_hash().xHash, QStringLiteral("xB"));
    QCOMPARE(requestsTo(*m_cameraA, "frmKeepSessionAlive").size(), keepAlivesToA); // A's chain ended
    auto calls = transdata(QStringLiteral("frmVideoParaEx"));
    QTRY_COMPARE(calls->count(), 1);
    // value(0) is empty when B got no such request, so the check then fails instead of crashing.
    QVERIFY(requestsTo(*m_cameraB, "frmVideoParaEx").value(0).contains("\r\nX-HASH: xB\r\n"));
}

void TestSessionIntegrity::lateLoginReplyIsDropped()
{
    // A answers its login after the operator has already double-clicked B.
    m_cameraA->setDefault("/digest/frmKeepSessionAlive", Server::ok(R"({"Result":0})"));
    m_cameraA->push(Server::delayed(loginResponse("A"), 1500));
    m_cameraB->push(loginResponse("B"));
    DeviceServer* server = DeviceServer::instance();
    auto loginA = login(*m_cameraA);
    // A's login must have reached A before B's starts, so it is truly in flight when B overtakes
    // it.
    QTRY_COMPARE(m_cameraA->requests().size(), 1);
    auto loginB = login(*m_cameraB);
    QTRY_COMPARE(loginB->count(), 1);
    QCOMPARE(loginB->at(0).first, 0);
    const quint64 sessionB = server->session_id();

    // A's login answers after 1500 ms; its callback must still run exactly once, with status 1 and
    // an empty reply, and leave B's session id, port, serial and token untouched.
    QTRY_COMPARE_WITH_TIMEOUT(loginA->count(), 1, 5000);
    QCOMPARE(loginA->at(0).first, 1); // overtaken: no session came of it
    QVERIFY(loginA->at(0).second.isEmpty());
    QCOMPARE(server->session_id(), sessionB);
    QCOMPARE(server->device_info().httpPort, int(m_cameraB->port()));
    QCOMPARE(server->device_info().serialNumber, QStringLiteral("B"));
    QCOMPARE(server->session_hash().sHash, QStringLiteral("sB"));
    // Another 1.5 s gives any keep-alive chain that A's late login might have started time to show
    // up at A.
    QTest::qWait(1500);
    QCOMPARE(requestsTo(*m_cameraA, "frmKeepSessionAlive").size(), 0);
}

void TestSessionIntegrity::echoedTokensNeverUndoRenewal_data()
{
    // Each row runs the same race: once through asynchronous transdata and once through
    // send_digest_request_sync.
    QTest::addColumn<bool>("synchronous");
    QTest::newRow("asynchronous route") << false;
    QTest::newRow("synchronous route") << true;
}

void TestSessionIntegrity::echoedTokensNeverUndoRenewal()
{
    QFETCH(bool, synchronous);
    m_cameraB->push(loginResponse("B"));
    // A slow reply without tokens, and a quick one that renews X-HASH meanwhile.
    m_cameraB->setDefault("/digest/frmSlow", Server::delayed(Server::ok(R"({"Result":0})"), 1000));
    m_cameraB->setDefault("/digest/frmRenew", Server::ok(R"({"Result":0})", {"X-HASH: xB2"}));
    DeviceServer* server = DeviceServer::instance();
    QCOMPARE(loginAndWait(*m_cameraB), 0);
    // With the heartbeat stopped, no keep-alive renews or reads tokens while the two requests
    // race.
    server->stop_heart();

    const QJsonObject body{{"Type", 0}, {"Ch", 1}, {"Data", QJsonObject()}};
    std::future<int> slowSync;
    std::shared_ptr<Calls> slow;
    if (synchronous) {
        // The synchronous call blocks, so it runs on another thread; the QTRY macros below keep
        // this thread's event loop going in the meantime.
        slowSync = std::async(std::launch::async, [server, body] {
            int status = -1;
            QJsonObject reply;
            server->send_digest_request_sync(QStringLiteral("POST"), QStringLiteral("frmSlow"), body, status, reply);
            return status;
        });
    } else {
        slow = transdata(QStringLiteral("frmSlow"));
    }
    // frmSlow must be at the camera before frmRenew is sent, so its tokenless reply arrives after
    // the renewal to xB2.
    QTRY_COMPARE(requestsTo(*m_cameraB, "frmSlow").size(), 1);
    auto renew = transdata(QStringLiteral("frmRenew"));
    QTRY_COMPARE(renew->count(), 1);
    QCOMPARE(server->session_hash().xHash, QStringLiteral("xB2"));
    if (synchronous)
        QCOMPARE(slowSync.get(), 0);
    else
        QTRY_COMPARE(slow->count(), 1);
    // After the slow reply has come back, X-HASH is still xB2 and S-HASH still sB: a reply without
    // tokens leaves the stored ones as they are.
    QCOMPARE(server->session_hash().xHash, QStringLiteral("xB2"));
    QCOMPARE(server->session_hash().sHash, QStringLiteral("sB"));
}

void TestSessionIntegrity::closingWithRequestsInFlightIsBoundedAndSafe()
{
    m_cameraB->push(loginResponse("B"));
    // frmHold never gets an answer, so all twenty requests are still in flight when the server is
    // released.
    m_cameraB->setDefault("/digest/frmHold", Server::Response{QByteArray(), true, 0});
    QCOMPARE(loginAndWait(*m_cameraB), 0);
    // Counted after login, so only threads started for the pending requests can make a difference
    // below.
    const int threadsBefore = runningThreads();

    // A receiver that goes away with the server, as the window does at close.
    auto* receiver = new QObject;
    QPointer<QObject> guard(receiver);
    auto calls = std::make_shared<Calls>();
    // Each callback also posts a call to the receiver, as a window would on close; the receiver is
    // deleted only after release() has returned.
    for (int i = 0; i < 20; ++i)
        DeviceServer::instance()->transdata(QStringLiteral("frmHold"), 0, 1, QJsonObject(),
                                            [calls, receiver](int status, QJsonObject reply) {
                                                calls->add(status, reply);
                                                QMetaObject::invokeMethod(
                                                    receiver, [] {}, Qt::QueuedConnection);
                                            });
    // All twenty must have reached the camera, so release() has to end requests that are really in
    // flight.
    QTRY_COMPARE(requestsTo(*m_cameraB, "frmHold").size(), 20);

    QElapsedTimer timer;
    timer.start();
    // Release is timed: it must finish in under 3 s even though no reply is ever coming.
    DeviceServer::release();
    const qint64 closingMs = timer.elapsed();
    delete receiver;
    QVERIFY2(closingMs < 3000, qPrintable(QString::number(closingMs)));
    // Exactly twenty callbacks ran, each with status 1, the same status the overtaken login gets.
    QCOMPARE(calls->count(), 20); // every callback ran, once, before the server went
    for (int i = 0; i < 20; ++i)
        QCOMPARE(calls->at(i).first, 1);
    // No request is left counted as in flight at SenseConnection once the server has gone.
    QCOMPARE(SenseConnection::instance()->requests_in_flight(), 0);
    QTRY_VERIFY(runningThreads() <= threadsBefore);

    // A new server after that works as before.
    m_cameraB->push(loginResponse("B"));
    // instance() after release() builds a new server, and it must log in as before.
    QCOMPARE(loginAndWait(*m_cameraB), 0);
}

QTEST_GUILESS_MAIN(TestSessionIntegrity)
#include "test_sessionintegrity.moc"
