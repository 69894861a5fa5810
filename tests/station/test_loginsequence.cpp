// The panel texts the login sequence makes of the camera's replies.
#include "loginsequence.h"
#include "public_translate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

class TestLoginSequence : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sdCapacity_data();
    void sdCapacity();
    void lightTexts_data();
    void lightTexts();
    void serialAbnormal_data();
    void serialAbnormal();
    void queryWithoutLoginSendsNothing();
};

// Runs before the data functions, so PUBLIC_Translate in lightTexts_data already resolves through
// the loaded gLanguageJson; the file is read relative to LS_SOURCE_DIR, not the working directory.
void TestLoginSequence::initTestCase()
{
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    // If the catalogue cannot be opened the whole test case stops here, because every translated
    // text below depends on it.
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
}

void TestLoginSequence::sdCapacity_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("text");
    // disks holds the HDNo values the call must return through its out-parameter, in the order
    // they appear in the reply.
    QTest::addColumn<QList<int>>("disks");
    QTest::newRow("one card") << 0 << QByteArray(R"({"Result":0,"Data":{"HDInfoList":[{"HDNo":1,"Capacity":30436}]}})")
                              << "30436(MB)" << QList<int>{1};
    // Capacities are added across cards: 100 + 28 gives "128(MB)", and both HDNo values 1 and 3
    // are reported.
    QTest::newRow("two cards are summed")
        << 0 << QByteArray(R"({"Result":0,"Data":{"HDInfoList":[{"HDNo":1,"Capacity":100},{"HDNo":3,"Capacity":28}]}})")
        << "128(MB)" << QList<int>{1, 3};
    // Past 2^31 MB the sum must not wrap.
    QTest::newRow("large") << 0
                           << QByteArray(R"({"Result":0,"Data":{"HDInfoList":[{"HDNo":1,"Capacity":2147483647},)"
                                         R"({"HDNo":2,"Capacity":2}]}})")
                           << "2147483649(MB)" << QList<int>{1, 2};
    // A garbled capacity gives no text, never a made-up number.
    QTest::newRow("capacity past qint64")
        << 0 << QByteArray(R"({"Result":0,"Data":{"HDInfoList":[{"HDNo":1,"Capacity":1e300}]}})") << QString()
        << QList<int>{1};
    // Each 9e18 fits in a qint64 on its own, but 9e18 + 9e18 does not, so an overflowing sum must
    // give an empty text rather than a wrapped one.
    QTest::newRow("sum past qint64") << 0
                                     << QByteArray(R"({"Result":0,"Data":{"HDInfoList":[{"HDNo":1,"Capacity":9e18},)"
                                                   R"({"HDNo":2,"Capacity":9e18}]}})")
                                     << QString() << QList<int>{1, 2};
    // One negative capacity voids the whole text even though the other card is valid, yet the card
    // list must still name both.
    QTest::newRow("negative capacity")
        << 0 << QByteArray(R"({"Result":0,"Data":{"HDInfoList":[{"HDNo":1,"Capacity":100},{"HDNo":2,"Capacity":-5}]}})")
        << QString() << QList<int>{1, 2};
    // An empty card list is still an answer, worth "0(MB)"; a nonzero Result or a nonzero status
    // gives no text and no cards.
    QTest::newRow("no card") << 0 << QByteArray(R"({"Result":0,"Data":{"HDInfoList":[]}})") << "0(MB)" << QList<int>{};
    QTest::newRow("refused") << 0 << QByteArray(R"({"Result":7})") << QString() << QList<int>{};
    QTest::newRow("no answer") << 1 << QByteArray("{}") << QString() << QList<int>{};
}

void TestLoginSequence::sdCapacity()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);
    QFETCH(QList<int>, disks);
    // found starts with a stale entry, so each row also proves the call empties the list before
    // filling it; for "refused" and "no answer" it must come back empty.
    QList<int> found{99}; // what an earlier camera left is cleared
    QCOMPARE(LoginSequence::sd_capacity_text(status, QJsonDocument::fromJson(reply).object(), &found), text);
    QCOMPARE(found, disks);
}

void TestLoginSequence::lightTexts_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("controlText");
    QTest::newRow("infrared, auto") << "Ir" << 2 << PUBLIC_Translate("Public.IR") << PUBLIC_Translate("TestItems.Auto");
    QTest::newRow("warm, manual") << "Warm" << 1 << PUBLIC_Translate("Public.WARM")
                                  << PUBLIC_Translate("TestItems.Manual");
    QTest::newRow("both, closed") << "Ir_Warm" << 0 << PUBLIC_Translate("Public.IR_WARM")
                                  << PUBLIC_Translate("TestItems.Close");
    // An empty type and control -1 both give empty texts; in the next row control 5 gives no
    // control text while the mode is still translated.
    QTest::newRow("none reported") << "" << -1 << QString() << QString();
    QTest::newRow("unknown control") << "Ir" << 5 << PUBLIC_Translate("Public.IR") << QString();
}

void TestLoginSequence::lightTexts()
{
    QFETCH(QString, type);
    QFETCH(int, control);
    QFETCH(QString, mode);
    QFETCH(QString, controlText);
    QCOMPARE(LoginSequence::light_mode_text(type), mode);
    QCOMPARE(LoginSequence::light_control_text(control), controlText);
    // The mode must not be the catalogue key built from the type, for example "Public.IR" for
    // "Ir", so a row fails if the key itself comes back instead of a translation.
    QVERIFY(mode.isEmpty() || mode != QStringLiteral("Public.") + type.toUpper()); // translated, not the key
}

void TestLoginSequence::serialAbnormal_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("abnormal");
    QTest::newRow("empty") << "" << true;
    // Exactly four leading zeros make a serial abnormal; three leading zeros or zeros in the
    // middle do not, and an empty serial counts as abnormal.
    QTest::newRow("0000 prefix") << "0000A1B2C3D4E5F6" << true;
    QTest::newRow("000 only") << "000A1B2C3D4E5F67" << false;
    QTest::newRow("zeros inside") << "A1B20000C3D4E5F6" << false;
    QTest::newRow("written") << "A1B2C3D4E5F60718" << false;
}

void TestLoginSequence::serialAbnormal()
{
    QFETCH(QString, serial);
    QFETCH(bool, abnormal);
    QCOMPARE(LoginSequence::serial_abnormal(serial), abnormal);
}

// Constructed with nullptr, the sequence must refuse to query: query_information returns false,
// leaves nothing pending and never enters the querying state.
void TestLoginSequence::queryWithoutLoginSendsNothing()
{
    LoginSequence sequence(nullptr);
    QVERIFY(!sequence.query_information());
    QCOMPARE(sequence.pending_info(), 0);
    QVERIFY(!sequence.querying());
}

QTEST_MAIN(TestLoginSequence)
#include "test_loginsequence.moc"
