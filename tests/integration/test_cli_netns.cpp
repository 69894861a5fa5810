// linestation-cli search against simulated cameras, as a script on the line
// would run it (same camera set as the discovery test).
#include "netnsguard.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtTest>

namespace {
// Result of one CLI run: exitCode stays -1 when the process timed out or did not exit normally, so
// any comparison with 0 or 2 fails.
struct CliRun
{
    int exitCode = -1;
    QList<QJsonObject> objects;
    // Cleared by any non-empty stdout line that is not a JSON object; such lines are not added to
    // objects, so a stray text line is caught here rather than by the count.
    bool onlyJson = true;
};

CliRun runCli(const QStringList& arguments)
{
    CliRun run;
    QProcess cli;
    cli.start(QStringLiteral(LS_BIN_DIR "/linestation-cli"), arguments);
    // Bounded at 20 s; on timeout the process is killed and reaped, and the default run (exit -1,
    // no objects) is returned.
    if (!cli.waitForFinished(20000)) {
        cli.kill();
        cli.waitForFinished();
        return run;
    }
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    for (const QByteArray& line : cli.readAllStandardOutput().split('\n')) {
        // Skips the empty piece that split leaves after the final newline, and any blank line.
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            run.onlyJson = false;
        else
            run.objects.append(doc.object());
    }
    return run;
}
} // namespace

class TestCliNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void searchPrintsEachCameraOnce();
    void searchAllIncludesOtherDevices();
    void badArgumentsFail_data();
    void badArgumentsFail();
};

void TestCliNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
}

void TestCliNetns::searchPrintsEachCameraOnce()
{
    const CliRun run = runCli({QStringLiteral("search"), QStringLiteral("--seconds"), QStringLiteral("4")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.onlyJson);
    // A 4 s search must print one object per camera: 51.
    QCOMPARE(run.objects.size(), 51);

    const QStringList fields{"msgType",    "serialNo", "protocol", "localIp",    "deviceName", "user",
                             "password",   "version",  "subType",  "macAddress", "gateWay",    "netMask",
                             "deviceType", "dns1",     "dns2",     "httpPort",   "netType",    "reserved"};
    QSet<QString> serials;
    for (const QJsonObject& object : run.objects) {
        // Equal key count plus every field present means each object has exactly these 18 keys and
        // no others.
        QCOMPARE(object.keys().size(), fields.size());
        for (const QString& field : fields)
            QVERIFY2(object.contains(field), qPrintable(field));
        QCOMPARE(object.value("msgType").toInt(), 4117);
        QVERIFY(object.value("deviceType").toString().contains(QLatin1String("IPC")));
        // The serial must already be lower case.
        QCOMPARE(object.value("serialNo").toString(), object.value("serialNo").toString().toLower());
        serials.insert(object.value("serialNo").toString());
    }
    // As many distinct serials as objects, so no camera is printed twice.
    QCOMPARE(serials.size(), 51);
}

void TestCliNetns::searchAllIncludesOtherDevices()
{
    // With --all one object more is expected than in the default search, even over a shorter 2 s
    // window.
    const CliRun run =
        runCli({QStringLiteral("search"), QStringLiteral("--seconds"), QStringLiteral("2"), QStringLiteral("--all")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.objects.size(), 52); // the recorder too; old firmware never
}

void TestCliNetns::badArgumentsFail_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{"frobnicate"};
    QTest::newRow("seconds not a number") << QStringList{"search", "--seconds", "x"};
    // Every row is invalid usage and is expected to exit with 2 and print no JSON object.
    QTest::newRow("seconds zero") << QStringList{"search", "--seconds", "0"};
}

void TestCliNetns::badArgumentsFail()
{
    QFETCH(QStringList, arguments);
    const CliRun run = runCli(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.objects.isEmpty());
}

QTEST_GUILESS_MAIN(TestCliNetns)
#include "test_cli_netns.moc"
