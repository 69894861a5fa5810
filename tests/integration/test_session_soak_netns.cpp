// An operator's day in a few minutes: logins switching between four simulated
// cameras, one of which loses its cable every few seconds, with commands and
// keep-alives in flight, and the tool closed at any moment. Cameras answer at
// 192.168.77.(10+i):80 with admin/admin123; every camera holds "frmHold" for
// 30 s; camera 3 goes away for 1.5 s after every 2.5 s up.
#include "camsimlog.h"
#include "deviceserver.h"
#include "netnsguard.h"
#include "quitsignals.h"
#include "senseconnection.h"

#include "../support/callrecorder.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {
constexpr int kCameras = 4;
constexpr int kLogins = 200;
constexpr int kFlappingCamera = 3;

// Camera index 3 gives 192.168.77.13.
QString cameraIp(int index)
{
    return QStringLiteral("192.168.77.%1").arg(10 + index);
}

// Every simulated camera here accepts the same credentials.
LoginTarget targetFor(int index)
{
    LoginTarget target;
    target.ip = cameraIp(index);
    target.httpPort = 80;
    target.user = QStringLiteral("admin");
    target.password = QStringLiteral("admin123");
    return target;
}

// Counts the entries of a folder; applied to /proc/self/task and /proc/self/fd it gives this
// process's thread and open-descriptor counts.
int entries(const char* folder)
{
    return QDir(QString::fromLatin1(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

// Each callback holds a shared reference to the recorder, so replies arriving after the caller's
// scope has ended still have somewhere to go.
void sendCommand(const QString& endpoint, const std::shared_ptr<CallRecorder>& calls)
{
    DeviceServer::instance()->transdata(endpoint, 0, 1, QJsonObject(),
                                        [calls](int status, QJsonObject reply) { calls->add(status, reply); });
}

// The tool as a separate process, switching cameras and sending commands from
// timers until a signal ends it; then it closes as the window does.
int childMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The parent ends this process with SIGTERM and requires exit code 0, so the signal has to
    // bring exec() back instead of killing the process.
    QuitSignals::install(&app);
    const bool heldOnly = qEnvironmentVariableIsSet("LS_SOAK_HELD");
    auto calls = std::make_shared<CallRecorder>();
    bool loggedIn = false;
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, &app, [&] {
        QRandomGenerator* random = QRandomGenerator::global();
        if (heldOnly) {
            // Held mode logs in once to camera 0 and, only on success, queues 20 frmHold requests
            // that the camera keeps open for 30 s.
            if (!loggedIn) {
                loggedIn = true;
                DeviceServer::instance()->login(targetFor(0), [calls](int status, QJsonObject) {
                    if (status != 0)
                        return;
                    for (int i = 0; i < 20; ++i)
                        sendCommand(QStringLiteral("frmHold"), calls);
                });
            } else if (SenseConnection::instance()->requests_in_flight() >= 20) {
                printf("held\n");
                fflush(stdout);
                step.stop();
            }
            return;
        }
        // Switching mode logs in to a random camera, sends frmHold only after a successful login,
        // sends frmVideoParaEx right away whatever the login does, and reschedules itself 20 to
        // 199 ms later.
        const int camera = random->bounded(kCameras);
        DeviceServer::instance()->login(targetFor(camera), [calls](int status, QJsonObject) {
            if (status == 0)
                sendCommand(QStringLiteral("frmHold"), calls);
        });
        sendCommand(QStringLiteral("frmVideoParaEx"), calls);
        step.start(random->bounded(20, 200));
    });
    step.start(10);
    app.exec();
    printf("in flight at quit: %d\n", SenseConnection::instance()->requests_in_flight());
    fflush(stdout);
    // Release must end every in-flight request; any still counted turns the exit code into 3,
    // which the parent's check rejects.
    DeviceServer::release();
    return SenseConnection::instance()->requests_in_flight() == 0 ? 0 : 3;
}
} // namespace

class TestSessionSoakNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void switchingCamerasAllDayKeepsSessionsApart();
    void quitAtRandomMomentExitsZero_data();
    void quitAtRandomMomentExitsZero();
};

void TestSessionSoakNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
}

void TestSessionSoakNetns::switchingCamerasAllDayKeepsSessionsApart()
{
    DeviceServer* server = DeviceServer::instance();
    // Warm up what lives for the whole process (libcurl, the request reaper).
    {
        auto calls = std::make_shared<CallRecorder>();
        server->login(targetFor(0), [calls](int status, QJsonObject reply) { calls->add(status, reply); });
        QTRY_COMPARE_WITH_TIMEOUT(calls->count(), 1, 10000);
        DeviceServer::release();
        // The pointer is fetched again because release replaced the instance.
        server = DeviceServer::instance();
    }
    // The baseline is taken only after nothing is in flight.
    QTRY_COMPARE(SenseConnection::instance()->requests_in_flight(), 0);
    const int threadsBefore = entries("/proc/self/task");
    const int descriptorsBefore = entries("/proc/self/fd");

    // A fixed seed repeats the same cameras and waits on every run.
    QRandomGenerator random(20261212);
    auto commands = std::make_shared<CallRecorder>();
    int camera = 0;
    int waited = 0;
    for (int i = 0; i < kLogins; ++i) {
        // Adding 1 to kCameras-1 modulo 4 never returns the current camera: from camera 2 the
        // draws 0, 1, 2 give 3, 0, 1.
        camera = (camera + 1 + int(random.bounded(kCameras - 1))) % kCameras;
        auto login = std::make_shared<CallRecorder>();
        server->login(targetFor(camera), [login](int status, QJsonObject reply) { login->add(status, reply); });
        // Now and then the next double-click comes before this login answered.
        if (random.bounded(3) == 0) {
            QTest::qWait(int(random.bounded(30)));
            continue;
        }
        QVERIFY(QTest::qWaitFor([&] { return login->count() == 1; }, 8000));
        ++waited;
        for (int c = 0; c < 3; ++c)
            sendCommand(QStringLiteral("frmVideoParaEx"), commands);
        if (random.bounded(4) == 0)
            sendCommand(QStringLiteral("frmHold"), commands);
        QTest::qWait(int(random.bounded(150)));
    }

    // The last camera logged in is the current one, whatever came back late.
    auto last = std::make_shared<CallRecorder>();
    server->login(targetFor(0), [last](int status, QJsonObject reply) { last->add(status, reply); });
    QTRY_COMPARE_WITH_TIMEOUT(last->count(), 1, 10000);
    QCOMPARE(last->at(0).first, 0);
    QTest::qWait(6000); // every reply and keep-alive of the earlier sessions has come in
    QCOMPARE(server->device_info().ip, cameraIp(0));
    auto check = std::make_shared<CallRecorder>();
    sendCommand(QStringLiteral("frmVideoParaEx"), check);
    QTRY_COMPARE(check->count(), 1);
    QCOMPARE(check->at(0).first, 0);

    // No camera ever saw a token another camera handed out.
    QHash<int, QSet<QString>> issued;
    const QVector<QJsonObject> log = CamsimLog::read();
    for (const QJsonObject& entry : log) {
        const QJsonObject tokens = entry.value("replyTokens").toObject();
        if (!tokens.isEmpty())
            issued[entry.value("camera").toInt()].insert(tokens.value("S-HASH").toString());
    }
    int logins = 0;
    int withTokens = 0;
    for (const QJsonObject& entry : log) {
        if (entry.value("endpoint").toString() == QLatin1String("frmUserLogin"))
            ++logins;
        const QString sent = entry.value("headers").toObject().value("S-HASH").toString();
        if (sent.isEmpty())
            continue;
        ++withTokens;
        // Each S-HASH sent must have been issued by the same camera; a token carried across to
        // another camera fails here with the log entry printed.
        QVERIFY2(issued.value(entry.value("camera").toInt()).contains(sent),
                 qPrintable(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
    }
    // At least 100 of the 200 logins must have reached a camera, allowing for those overtaken
    // before they were sent.
    QVERIFY2(logins >= kLogins / 2, qPrintable(QString::number(logins)));
    QVERIFY(withTokens > kLogins);
    qInfo("%d logins reached the cameras, %d waited for, %d requests carried tokens", logins, waited, withTokens);

    // Closing ends what is in flight and leaves no thread or descriptor behind.
    DeviceServer::release();
    QCOMPARE(SenseConnection::instance()->requests_in_flight(), 0);
    // Retried because threads and descriptors may close shortly after release returns.
    QTRY_VERIFY2(entries("/proc/self/task") <= threadsBefore, qPrintable(QString::number(entries("/proc/self/task"))));
    QTRY_VERIFY2(entries("/proc/self/fd") <= descriptorsBefore, qPrintable(QString::number(entries("/proc/self/fd"))));
    QCOMPARE(commands->count() > 0, true);
}

void TestSessionSoakNetns::quitAtRandomMomentExitsZero_data()
{
    QTest::addColumn<bool>("heldOnly");
    QTest::addColumn<int>("afterMs");
    QTest::newRow("20 requests held") << true << 0;
    // Seeded from the global generator, so quit times differ between runs; each row's name records
    // its delay for repeating a failure.
    QRandomGenerator random(QRandomGenerator::global()->generate());
    for (int i = 0; i < 3; ++i) {
        const int afterMs = int(random.bounded(500, 6000));
        QTest::newRow(qPrintable(QStringLiteral("switching, quit after %1 ms").arg(afterMs))) << false << afterMs;
    }
}

void TestSessionSoakNetns::quitAtRandomMomentExitsZero()
{
    QFETCH(bool, heldOnly);
    QFETCH(int, afterMs);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The same executable starts again as the child, and main sees this variable and runs
    // childMain.
    environment.insert("LS_SOAK_CHILD", "1");
    if (heldOnly)
        environment.insert("LS_SOAK_HELD", "1");
    child.setProcessEnvironment(environment);
    // The child's stderr goes straight to the test output, while stdout is captured for "held" and
    // the final in-flight count.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForStarted());
    QByteArray output;
    if (heldOnly) {
        QVERIFY(QTest::qWaitFor(
            [&] {
                output += child.readAllStandardOutput();
                return output.contains("held");
            },
            15000));
    } else {
        QTest::qWait(afterMs);
    }
    QElapsedTimer closing;
    closing.start();
    ::kill(pid_t(child.processId()), SIGTERM);
    QVERIFY(child.waitForFinished(20000));
    output += child.readAllStandardOutput();
    qInfo("closed in %lld ms: %s", closing.elapsed(), output.trimmed().constData());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // Aborted, not waited out: far below the held requests' 30 s.
    QVERIFY2(closing.elapsed() < 8000, qPrintable(QString::number(closing.elapsed())));
}

int main(int argc, char** argv)
{
    // This variable decides whether this process is the child tool or the test runner.
    if (qEnvironmentVariableIsSet("LS_SOAK_CHILD"))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestSessionSoakNetns test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_session_soak_netns.moc"
