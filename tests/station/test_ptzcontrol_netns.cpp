// The PTZ command queue against simulated cameras at 192.168.77.(10+i),
// admin/admin123 (see ptz.cmake): what reaches a slow camera, in which order,
// when the operator presses and releases faster than it answers.
#include "../integration/camsimlog.h"
#include "../integration/netnsguard.h"
#include "deviceserver.h"
#include "ptzcode.h"
#include "ptzcontrol.h"

#include <QJsonDocument>
#include <QMap>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
constexpr int kSpeed = 10;
constexpr int kSlowCamera = 1; // answers every PTZ command 0.4 s late
constexpr int kSlowFocus = 2;  // PTZ control 2 s late
constexpr int kSlowMoves = 0;  // product-test moves 5 s late

bool login(int camera)
{
    LoginTarget target;
    target.ip = QStringLiteral("192.168.77.%1").arg(10 + camera);
    target.httpPort = 80;
    target.user = QStringLiteral("admin");
    target.password = QStringLiteral("admin123");
    auto status = std::make_shared<QAtomicInt>(-1);
    DeviceServer::instance()->login(target, [status](int s, QJsonObject) { status->storeRelease(s); });
    return QTest::qWaitFor([&] { return status->loadAcquire() >= 0; }, 10000) && status->loadAcquire() == 0;
}

// The panel's controls by name, as the moves they start.
PtzControl::Command control(const QString& name)
{
    using Route = PtzControl::Route;
    static const QMap<QString, PtzControl::Command> controls{
        {QStringLiteral("up"), {Route::ProductTest, PtzCode::kUp, kSpeed}},
        {QStringLiteral("down"), {Route::ProductTest, PtzCode::kDown, kSpeed}},
        {QStringLiteral("left"), {Route::ProductTest, PtzCode::kLeft, kSpeed}},
        {QStringLiteral("right"), {Route::ProductTest, PtzCode::kRight, kSpeed}},
        {QStringLiteral("leftup"), {Route::Control, PtzCode::kLeftUp, kSpeed}},
        {QStringLiteral("rightup"), {Route::Control, PtzCode::kRightUp, kSpeed}},
        {QStringLiteral("leftdown"), {Route::Control, PtzCode::kLeftDown, kSpeed}},
        {QStringLiteral("rightdown"), {Route::Control, PtzCode::kRightDown, kSpeed}},
        {QStringLiteral("focus+"), {Route::Control, PtzCode::kFocusPlus, kSpeed}},
        {QStringLiteral("focus-"), {Route::Control, PtzCode::kFocusMinus, kSpeed}},
        {QStringLiteral("zoom+"), {Route::Control, PtzCode::kZoomPlus, kSpeed}},
        {QStringLiteral("zoom-"), {Route::Control, PtzCode::kZoomMinus, kSpeed}}};
    return controls.value(name);
}

// "press NAME" or "release NAME", as the window turns them into commands.
void act(PtzControl* ptz, const QString& action)
{
    const QString verb = action.section(QLatin1Char(' '), 0, 0);
    const PtzControl::Command move = control(action.section(QLatin1Char(' '), 1));
    ptz->send(verb == QLatin1String("press") ? move : PtzControl::stop_of(move, kSpeed));
}

// The PTZ requests a camera received from log entry `from` on:
// "Ptz CMD/SPEED" for the product-test move, "Ctl CMD/SPEED" for PTZ control.
QStringList received(int camera, int from)
{
    QStringList sent;
    const QVector<QJsonObject> entries = CamsimLog::read();
    for (int i = from; i < entries.size(); ++i) {
        const QJsonObject& entry = entries.at(i);
        if (entry.value(QStringLiteral("camera")).toInt(-1) != camera ||
            entry.value(QStringLiteral("digest")).toString() != QLatin1String("ok"))
            continue;
        const QJsonObject data = QJsonDocument::fromJson(entry.value(QStringLiteral("body")).toString().toUtf8())
                                     .object()
                                     .value(QStringLiteral("Data"))
                                     .toObject();
        const QString endpoint = entry.value(QStringLiteral("endpoint")).toString();
        if (endpoint == QLatin1String("frmPTZControl")) {
            sent.append(QStringLiteral("Ctl %1/%2")
                            .arg(data.value(QStringLiteral("Cmd")).toInt())
                            .arg(data.value(QStringLiteral("Speed")).toInt()));
        } else if (endpoint == QLatin1String("frmProductTest") &&
                   data.value(QStringLiteral("TestType")).toString() == QLatin1String("Ptz")) {
            const QJsonObject para = data.value(QStringLiteral("TestPara")).toObject();
            sent.append(QStringLiteral("Ptz %1/%2")
                            .arg(para.value(QStringLiteral("Cmd")).toInt())
                            .arg(para.value(QStringLiteral("Speed")).toInt()));
        }
    }
    return sent;
}

// The axis a received request moves or stops, and whether it stops.
QString axisOf(const QString& request, bool* stop)
{
    const bool product = request.startsWith(QLatin1String("Ptz"));
    const int code = request.section(QLatin1Char(' '), 1).section(QLatin1Char('/'), 0, 0).toInt();
    const int speed = request.section(QLatin1Char('/'), 1).toInt();
    *stop = product ? code == PtzCode::kStop : speed == 0;
    if (product || (code >= PtzCode::kLeftUp && code <= PtzCode::kRightDown))
        return QStringLiteral("pan");
    if (code == PtzCode::kFocusPlus || code == PtzCode::kFocusMinus)
        return QStringLiteral("focus");
    if (code == PtzCode::kZoomPlus || code == PtzCode::kZoomMinus)
        return QStringLiteral("zoom");
    return QString::number(code);
}

// The axes whose last request was a move: still running at the camera.
QStringList stillMoving(const QStringList& requests)
{
    QMap<QString, bool> moving;
    for (const QString& request : requests) {
        bool stop = false;
        const QString axis = axisOf(request, &stop);
        moving[axis] = !stop;
    }
    QStringList axes;
    for (auto it = moving.cbegin(); it != moving.cend(); ++it) {
        if (it.value())
            axes.append(it.key());
    }
    return axes;
}
} // namespace

class TestPtzControlNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void stopRules_data();
    void stopRules();
    void slowCameraGetsEveryStop_data();
    void slowCameraGetsEveryStop();
    void drainsWithEveryStartedCommandStopped_data();
    void drainsWithEveryStartedCommandStopped();
    void newCameraGetsAFreshQueue();

private:
    // Waits until the queue has sent and heard back everything.
    static bool drained(PtzControl* ptz)
    {
        return QTest::qWaitFor([ptz] { return ptz->idle(); }, 30000);
    }
};

void TestPtzControlNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
}

void TestPtzControlNetns::cleanup()
{
    DeviceServer::release();
}

void TestPtzControlNetns::stopRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("route"); // 0 product test, 1 control
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("stopRoute");
    QTest::addColumn<int>("stopCode");
    QTest::addColumn<int>("stopSpeed");
    QTest::newRow("up") << "up" << 0 << 1 << 0 << 0 << kSpeed;
    QTest::newRow("right") << "right" << 0 << 4 << 0 << 0 << kSpeed;
    // The diagonals start through PTZ control and stop with the product-test stop.
    QTest::newRow("left up") << "leftup" << 1 << 25 << 0 << 0 << kSpeed;
    QTest::newRow("right down") << "rightdown" << 1 << 28 << 0 << 0 << kSpeed;
    // Focus stops with 13 and zoom with 11 at speed 0, whichever way they went.
    QTest::newRow("focus plus") << "focus+" << 1 << 13 << 1 << 13 << 0;
    QTest::newRow("focus minus") << "focus-" << 1 << 14 << 1 << 13 << 0;
    QTest::newRow("zoom plus") << "zoom+" << 1 << 11 << 1 << 11 << 0;
    QTest::newRow("zoom minus") << "zoom-" << 1 << 12 << 1 << 11 << 0;
}

void TestPtzControlNetns::stopRules()
{
    QFETCH(QString, name);
    QFETCH(int, route);
    QFETCH(int, code);
    QFETCH(int, stopRoute);
    QFETCH(int, stopCode);
    QFETCH(int, stopSpeed);
    const PtzControl::Command move = control(name);
    QCOMPARE(int(move.route), route);
    QCOMPARE(move.code, code);
    QVERIFY(!move.is_stop());
    const PtzControl::Command stop = PtzControl::stop_of(move, kSpeed);
    QCOMPARE(int(stop.route), stopRoute);
    QCOMPARE(stop.code, stopCode);
    QCOMPARE(stop.speed, stopSpeed);
    QVERIFY(stop.is_stop());
    QCOMPARE(stop.axis(), move.axis());
}

void TestPtzControlNetns::slowCameraGetsEveryStop_data()
{
    // All actions come at once, while the camera still works on the first.
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("expected"); // what the camera receives, in order
    QTest::newRow("tap up: the stop waits for the move's answer")
        << QStringList{"press up", "release up"} << QStringList{"Ptz 1/10", "Ptz 0/10"};
    QTest::newRow("focus+, release, zoom+: the focus stop survives the zoom")
        << QStringList{"press focus+", "release focus+", "press zoom+"}
        << QStringList{"Ctl 13/10", "Ctl 13/0", "Ctl 11/10"};
    QTest::newRow("focus+, release, zoom+, release: a zoom that never went out needs its stop only")
        << QStringList{"press focus+", "release focus+", "press zoom+", "release zoom+"}
        << QStringList{"Ctl 13/10", "Ctl 13/0", "Ctl 11/0"};
    QTest::newRow("focus-, release, zoom-, release")
        << QStringList{"press focus-", "release focus-", "press zoom-", "release zoom-"}
        << QStringList{"Ctl 14/10", "Ctl 13/0", "Ctl 11/0"};
    QTest::newRow("taps while the first move is out: one stop covers them")
        << QStringList{"press up", "release up", "press left", "release left", "press right", "release right"}
        << QStringList{"Ptz 1/10", "Ptz 0/10"};
    QTest::newRow("a newer move replaces a waiting one of its axis")
        << QStringList{"press up", "press left", "press right"} << QStringList{"Ptz 1/10", "Ptz 4/10"};
    QTest::newRow("diagonal tap stops with the product-test stop")
        << QStringList{"press leftup", "release leftup"} << QStringList{"Ctl 25/10", "Ptz 0/10"};
    QTest::newRow("focus held while the pan is tapped")
        << QStringList{"press focus+", "press up", "release up", "release focus+"}
        << QStringList{"Ctl 13/10", "Ptz 0/10", "Ctl 13/0"};
    QTest::newRow("zoom held, focus tapped: the zoom still starts")
        << QStringList{"press focus+", "release focus+", "press zoom-"}
        << QStringList{"Ctl 13/10", "Ctl 13/0", "Ctl 12/10"};
}

void TestPtzControlNetns::slowCameraGetsEveryStop()
{
    QFETCH(QStringList, actions);
    QFETCH(QStringList, expected);
    QVERIFY(login(kSlowCamera));
    PtzControl ptz;
    QSignalSpy drainedSpy(&ptz, &PtzControl::sig_drained);
    const int mark = CamsimLog::read().size();
    for (const QString& action : actions)
        act(&ptz, action);
    QVERIFY(drained(&ptz));
    QCOMPARE(drainedSpy.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(received(kSlowCamera, mark).size(), expected.size(), 3000);
    QTest::qWait(100);
    QCOMPARE(received(kSlowCamera, mark), expected);
}

void TestPtzControlNetns::drainsWithEveryStartedCommandStopped_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 7u, 42u, 2024u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestPtzControlNetns::drainsWithEveryStartedCommandStopped()
{
    // An operator pressing and releasing buttons faster than the camera
    // answers, sometimes holding several: once all are released and the queue
    // has drained, nothing may still move.
    QFETCH(quint32, seed);
    QVERIFY(login(kSlowCamera));
    static const QStringList names{"up",       "down",      "left",   "right",  "leftup", "rightup",
                                   "leftdown", "rightdown", "focus+", "focus-", "zoom+",  "zoom-"};
    QRandomGenerator random(seed);
    PtzControl ptz;
    const int mark = CamsimLog::read().size();
    QStringList held;
    for (int step = 0; step < 24; ++step) {
        if (!held.isEmpty() && (held.size() >= 3 || random.bounded(2) == 0)) {
            act(&ptz, QStringLiteral("release ") + held.takeAt(int(random.bounded(held.size()))));
        } else {
            const QString name = names.at(int(random.bounded(names.size())));
            if (held.contains(name))
                continue;
            act(&ptz, QStringLiteral("press ") + name);
            held.append(name);
        }
        QTest::qWait(int(random.bounded(250)));
    }
    while (!held.isEmpty())
        act(&ptz, QStringLiteral("release ") + held.takeLast());
    QVERIFY(drained(&ptz));
    QTest::qWait(200);
    const QStringList requests = received(kSlowCamera, mark);
    QVERIFY(!requests.isEmpty());
    QVERIFY2(stillMoving(requests).isEmpty(), qPrintable(requests.join(QStringLiteral(", "))));
}

void TestPtzControlNetns::newCameraGetsAFreshQueue()
{
    // Focus starts on one camera; its stop waits for the answer (2 s).
    QVERIFY(login(kSlowFocus));
    PtzControl ptz;
    const int mark = CamsimLog::read().size();
    act(&ptz, QStringLiteral("press focus+"));
    act(&ptz, QStringLiteral("release focus+"));
    QCOMPARE(ptz.waiting().size(), 1);

    // The operator goes on to another camera before the answer: the move
    // goes out at once, and none of the previous camera's commands follow it.
    QVERIFY(login(kSlowMoves));
    act(&ptz, QStringLiteral("press up"));
    QVERIFY(ptz.waiting().isEmpty());
    act(&ptz, QStringLiteral("release up"));
    QCOMPARE(ptz.waiting().size(), 1);

    // The previous camera answers while the new one still works on the move
    // (5 s): that late answer releases nothing.
    QTRY_COMPARE_WITH_TIMEOUT(received(kSlowFocus, mark).size(), 1, 4000);
    QTest::qWait(200);
    QVERIFY(received(kSlowMoves, mark).isEmpty());
    QCOMPARE(ptz.waiting().size(), 1);

    QVERIFY(drained(&ptz));
    QTest::qWait(200);
    QCOMPARE(received(kSlowMoves, mark), (QStringList{"Ptz 1/10", "Ptz 0/10"}));
    QCOMPARE(received(kSlowFocus, mark), QStringList{"Ctl 13/10"});
}

QTEST_MAIN(TestPtzControlNetns)
#include "test_ptzcontrol_netns.moc"
