// The station's waits: never shorter than asked, ended early only by quit(),
// a wait's time-out never ends another wait, quit() ends every wait of its
// object (a stop ends the item's wait and the run's together) and none of
// another object's.
#include "stationwait.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

class TestStationWait : public QObject
{
    Q_OBJECT
private slots:
    void neverEndsEarly_data();
    void neverEndsEarly();
    void quitEndsEveryWaitOfItsObject();
    void quitLeavesAnotherObjectsWait_data();
    void quitLeavesAnotherObjectsWait();
    void innerTimeOutLeavesTheOuterWait();
};

void TestStationWait::neverEndsEarly_data()
{
    QTest::addColumn<int>("ms");
    QTest::newRow("300 ms") << 300;
    QTest::newRow("2000 ms") << 2000;
    QTest::newRow("4000 ms") << 4000;
}

void TestStationWait::neverEndsEarly()
{
    QFETCH(int, ms);
    StationWait wait;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(wait.wait(ms));
    QVERIFY2(timer.elapsed() >= ms, qPrintable(QString::number(timer.elapsed())));
}

void TestStationWait::quitEndsEveryWaitOfItsObject()
{
    StationWait wait;
    bool innerTimedOut = true;
    qint64 innerMs = -1;
    // An item's wait started during the run's wait; a stop 200 ms later ends both.
    QTimer::singleShot(100, &wait, [&] {
        QTimer::singleShot(200, &wait, [&wait] { wait.quit(); });
        QElapsedTimer inner;
        inner.start();
        innerTimedOut = wait.wait(5000);
        innerMs = inner.elapsed();
    });
    QElapsedTimer outer;
    outer.start();
    QVERIFY(!wait.wait(5000));
    QVERIFY2(outer.elapsed() < 2000, qPrintable(QString::number(outer.elapsed())));
    QVERIFY(!innerTimedOut);
    QVERIFY2(innerMs >= 0 && innerMs < 2000, qPrintable(QString::number(innerMs)));
    QVERIFY(!wait.waiting());
    // A wait started after the stop runs its full time.
    QElapsedTimer later;
    later.start();
    QVERIFY(wait.wait(300));
    QVERIFY(later.elapsed() >= 300);
}

void TestStationWait::quitLeavesAnotherObjectsWait_data()
{
    QTest::addColumn<bool>("quitInner");
    QTest::newRow("inner object quit") << true;
    QTest::newRow("outer object quit") << false;
}

void TestStationWait::quitLeavesAnotherObjectsWait()
{
    QFETCH(bool, quitInner);
    // Two purposes, two objects: a confirmation's (or a download's) wait nested
    // in an item's wait, or the other way round. Quitting one object never ends
    // the other object's wait.
    StationWait outerWait;
    StationWait innerWait;
    StationWait* quitted = quitInner ? &innerWait : &outerWait;
    const int outerMs = 1000;
    const int innerMs = quitInner ? 5000 : 600;
    bool innerTimedOut = false;
    qint64 innerElapsed = -1;
    QTimer::singleShot(100, &outerWait, [&] {
        QTimer::singleShot(200, quitted, [quitted] { quitted->quit(); });
        QElapsedTimer inner;
        inner.start();
        innerTimedOut = innerWait.wait(innerMs);
        innerElapsed = inner.elapsed();
    });
    QElapsedTimer outer;
    outer.start();
    const bool outerTimedOut = outerWait.wait(outerMs);
    const qint64 outerElapsed = outer.elapsed();
    if (quitInner) {
        // The inner wait ends at once; the outer one goes on to its own end.
        QVERIFY(!innerTimedOut);
        QVERIFY2(innerElapsed < 1000, qPrintable(QString::number(innerElapsed)));
        QVERIFY(outerTimedOut);
        QVERIFY2(outerElapsed >= outerMs, qPrintable(QString::number(outerElapsed)));
    } else {
        // The inner wait runs its full time; the outer one ends as soon as it
        // can, which is once the inner one has returned.
        QVERIFY(innerTimedOut);
        QVERIFY2(innerElapsed >= innerMs, qPrintable(QString::number(innerElapsed)));
        QVERIFY(!outerTimedOut);
        QVERIFY2(outerElapsed < outerMs, qPrintable(QString::number(outerElapsed)));
    }
    QVERIFY(!outerWait.waiting());
    QVERIFY(!innerWait.waiting());
}

void TestStationWait::innerTimeOutLeavesTheOuterWait()
{
    StationWait wait;
    bool innerTimedOut = false;
    QTimer::singleShot(100, &wait, [&] { innerTimedOut = wait.wait(200); });
    QElapsedTimer outer;
    outer.start();
    QVERIFY(wait.wait(1000));
    QVERIFY2(outer.elapsed() >= 1000, qPrintable(QString::number(outer.elapsed())));
    QVERIFY(innerTimedOut);
}

QTEST_GUILESS_MAIN(TestStationWait)
#include "test_stationwait.moc"
