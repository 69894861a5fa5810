// linestation-cli video against the simulator's streams, as an installer would
// run it from a shell (camera set of test_streamworker_netns).
#include "../integration/netnsguard.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

class TestCliVideoNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void playsOneStream_data();
    void playsOneStream();
};

void TestCliVideoNetns::initTestCase()
{
    // The rows below reach the simulator's 192.168.77.x cameras, so every row depends on the
    // private network namespace that this check insists on.
    LS_REQUIRE_PRIVATE_NETNS();
}

void TestCliVideoNetns::playsOneStream_data()
{
    QTest::addColumn<QStringList>("arguments");
    // A failing row expects exit code 1 and width 0, because no picture was decoded. A passing row
    // expects exit code 0 and the simulator's 640-pixel width.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("width");
    QTest::newRow("camera by address") << QStringList{"video",      "192.168.77.10", "--user",    "admin",
                                                      "--password", "admin123",      "--seconds", "3"}
                                       << 0 << 640;
    QTest::newRow("gundome, second channel")
        << QStringList{"video", "192.168.77.11", "--channel", "2",         "--user",
                       "admin", "--password",    "admin123",  "--seconds", "3"}
        << 0 << 640;
    QTest::newRow("stream address with credentials")
        << QStringList{"video",    "--url",     "rtsp://192.168.77.10:554/living_comb01.264",
                       "--user",   "admin",     "--password",
                       "admin123", "--seconds", "3"}
        << 0 << 640;
    QTest::newRow("wrong password") << QStringList{"video",  "--url",     "rtsp://192.168.77.10:554/living_comb01.264",
                                                   "--user", "admin",     "--password",
                                                   "nope",   "--seconds", "2"}
                                    << 1 << 0;
    // No --user or --password is given. Address .17 is camera 7 in the simulator's set (10 + 7),
    // the one that accepts the default credentials.
    QTest::newRow("default credentials") << QStringList{"video", "192.168.77.17", "--seconds", "3"} << 0 << 640;
    QTest::newRow("login refused") << QStringList{"video",      "192.168.77.10", "--user",    "admin",
                                                  "--password", "nope",          "--seconds", "2"}
                                   << 1 << 0;
    // Address .12 is camera 2, which serves no RTSP. The tool must still exit with 1 and print its
    // JSON line.
    QTest::newRow("camera without stream")
        << QStringList{"video", "192.168.77.12", "--user", "admin", "--password", "admin123", "--seconds", "2"} << 1
        << 0;
    // Address .14 is camera 4, which sends random bytes as H.264. The connection works but no
    // frame decodes, so the row fails.
    QTest::newRow("random bytes") << QStringList{"video",      "192.168.77.14", "--user",    "admin",
                                                 "--password", "admin123",      "--seconds", "3"}
                                  << 1 << 0;
}

void TestCliVideoNetns::playsOneStream()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(int, width);
    QProcess cli;
    cli.start(QStringLiteral(LS_BIN_DIR "/linestation-cli"), arguments);
    // The 30 s bound covers the 2 or 3 seconds each row asks for, plus connecting and logging in.
    QVERIFY(cli.waitForFinished(30000));
    // A crash would end with CrashExit. Comparing the exit code alone would miss that.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), exitCode);
    // Output must be exactly one line, on success and on failure alike. trimmed() drops the
    // trailing newline, so that split() yields one element and not two.
    const QList<QByteArray> lines = cli.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    const QJsonObject result = QJsonDocument::fromJson(lines.first()).object();
    // Every key must be present in both outcomes. Only the values differ.
    for (const char* key : {"first_frame_ms", "frames", "errors", "width", "height"})
        QVERIFY2(result.contains(QLatin1String(key)), key);
    QCOMPARE(result.value("width").toInt(), width);
    if (exitCode == 0) {
        // With 3 seconds asked for, at least 25 frames must have arrived.
        QVERIFY(result.value("frames").toInt() >= 25);
        QVERIFY(result.value("first_frame_ms").toInt() > 0);
        QVERIFY(result.value("first_frame_ms").toInt() < 3000);
        QCOMPARE(result.value("height").toInt(), 360);
    } else {
        QCOMPARE(result.value("frames").toInt(), 0);
        // A failed run reports -1 as first_frame_ms, not 0, so "no frame" cannot be mistaken for
        // an instant first frame.
        QCOMPARE(result.value("first_frame_ms").toInt(), -1);
    }
}

QTEST_GUILESS_MAIN(TestCliVideoNetns)
#include "test_cli_video_netns.moc"
