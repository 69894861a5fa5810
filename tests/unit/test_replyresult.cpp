// A camera's "Result" code: a failure never reads as success, however the
// number is written.
#include "replyresult.h"

#include <QJsonDocument>
#include <QtTest>

#include <limits>

class TestReplyResult : public QObject
{
    Q_OBJECT
private slots:
    void code_data();
    void code();
};

void TestReplyResult::code_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("code");
    // Values out of int range clamp to these bounds rather than falling to 0, so a large failure
    // code still reads as failure.
    const int max = std::numeric_limits<int>::max();
    const int min = std::numeric_limits<int>::min();
    QTest::newRow("success") << QByteArray(R"({"Result":0})") << 0;
    QTest::newRow("refused") << QByteArray(R"({"Result":7})") << 7;
    QTest::newRow("negative") << QByteArray(R"({"Result":-1})") << -1;
    // Once taken as "not an int" and so as the default 0: success.
    QTest::newRow("past int") << QByteArray(R"({"Result":4294967296})") << max;
    QTest::newRow("far past int") << QByteArray(R"({"Result":1e300})") << max;
    QTest::newRow("below int") << QByteArray(R"({"Result":-1e12})") << min;
    // Fractions drop toward zero: 7.5 gives 7.
    QTest::newRow("fraction of a failure") << QByteArray(R"({"Result":7.5})") << 7;
    QTest::newRow("missing") << QByteArray(R"({"Data":{}})") << 0;
    // A quoted number is not read as a number and gives 0, the same as a missing Result.
    QTest::newRow("text") << QByteArray(R"({"Result":"7"})") << 0;
}

void TestReplyResult::code()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, code);
    const QJsonObject object = QJsonDocument::fromJson(reply).object();
    QCOMPARE(ReplyResult::code(object), code);
    // ok is true only for a zero first argument and a zero code; with -1 as the first argument it
    // fails even when the reply reports success.
    QCOMPARE(ReplyResult::ok(0, object), code == 0);
    QVERIFY(!ReplyResult::ok(-1, object));
}

QTEST_GUILESS_MAIN(TestReplyResult)
#include "test_replyresult.moc"
