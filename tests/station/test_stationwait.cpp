// The station's waits: never shorter than asked, ended early only by quit(),
// and a wait's time-out never ends another wait.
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
    void quitEndsOnlyTheInnermostWait();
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

void TestStationWait::quitEndsOnlyTheInnermostWait()
{
    StationWait wait;
    bool innerTimedOut = true;
    qint64 innerMs = 0;
    // An inner wait started during the outer one and quit after 200 ms; the
    // outer one goes on to its own end.
    QTimer::singleShot(100, &wait, [&] {
        QTimer::singleShot(200, &wait, [&wait] { wait.quit(); });
        QElapsedTimer inner;
        inner.start();
        innerTimedOut = wait.wait(5000);
        innerMs = inner.elapsed();
    });
    QElapsedTimer outer;
    outer.start();
    QVERIFY(wait.wait(1000));
    QVERIFY2(outer.elapsed() >= 1000, qPrintable(QString::number(outer.elapsed())));
    QVERIFY(!innerTimedOut);
    QVERIFY2(innerMs < 1000, qPrintable(QString::number(innerMs)));
    QVERIFY(!wait.waiting());
}

QTEST_GUILESS_MAIN(TestStationWait)
#include "test_stationwait.moc"
