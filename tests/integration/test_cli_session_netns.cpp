// linestation-cli's command-channel commands against simulated cameras over
// real HTTP Digest (same camera set as the session test).
#include "camsimlog.h"
#include "netnsguard.h"

#include <QJsonDocument>
#include <QTemporaryFile>
#include <QtTest>

namespace {
// Every non-empty stdout line is kept; a line that is not a JSON object becomes an empty object,
// so positions such as at(1) still match the output lines.
struct CliRun
{
    int exitCode = -1;
    QList<QJsonObject> lines;
};

// Defaults to 30 s; uploads pass 60 s, and keepalive passes 40 s so its 30 s run can finish first.
CliRun runCli(const QStringList& arguments, int timeoutMs = 30000)
{
    CliRun run;
    QProcess cli;
    cli.start(QStringLiteral(LS_BIN_DIR "/linestation-cli"), arguments);
    if (!cli.waitForFinished(timeoutMs)) {
        cli.kill();
        cli.waitForFinished();
        return run;
    }
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    for (const QByteArray& line : cli.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            run.lines.append(QJsonDocument::fromJson(line).object());
    }
    return run;
}

// Collects the upload param of every upload entry of one camera in log order, whatever the digest
// outcome, so callers take last() for the most recent upload.
QStringList uploadParams(int camera)
{
    QStringList params;
    for (const QJsonObject& entry : CamsimLog::read()) {
        if (entry.value("camera").toInt(-1) == camera && entry.value("endpoint").toString() == QLatin1String("upload"))
            params.append(entry.value("upload").toObject().value("param").toString());
    }
    return params;
}
} // namespace

class TestCliSessionNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loginReportsOutcome_data();
    void loginReportsOutcome();
    void sendAndTestCarryTheSession();
    void firmwareUploadRunsToReboot();
    void lockedConfigurationUpload();
    void keepaliveEndsWhenCameraGoesOffline();

private:
    // Upload package shared by both upload tests; it lives as long as the test object, so its file
    // name stays valid across test functions.
    QTemporaryFile m_package;
};

void TestCliSessionNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    QVERIFY(m_package.open());
    // 64 KiB of 'F'; flushed so the separate CLI process sees the whole content when it opens the
    // file by name.
    m_package.write(QByteArray(64 * 1024, 'F'));
    m_package.flush();
}

void TestCliSessionNetns::loginReportsOutcome_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("status");
    // Columns: expected exit code, and the status of the single JSON line the command prints.
    QTest::newRow("announced") << QStringList{"login", "192.168.77.10", "--user", "admin", "--password", "admin123"}
                               << 0 << 0;
    QTest::newRow("defaults") << QStringList{"login", "192.168.77.11"} << 0 << 0;
    // A wrong password is expected to give exit 1 and status 1.
    QTest::newRow("wrong password") << QStringList{"login", "192.168.77.10", "--user", "admin", "--password", "x"} << 1
                                    << 1;
}

void TestCliSessionNetns::loginReportsOutcome()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(int, status);
    const CliRun run = runCli(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.lines.size(), 1);
    QCOMPARE(run.lines.first().value("status").toInt(-1), status);
    // The tokens key must be present exactly when status is 0.
    QCOMPARE(run.lines.first().contains("tokens"), status == 0);
}

void TestCliSessionNetns::sendAndTestCarryTheSession()
{
    const CliRun send = runCli({"send", "192.168.77.10", "frmVideoParaEx", "--type", "0", "--ch", "1", "--dev", "1",
                                "--data", R"({"B":1,"A":2})", "--user", "admin", "--password", "admin123"});
    QCOMPARE(send.exitCode, 0);
    // Two lines are expected; the status is read from the second.
    QCOMPARE(send.lines.size(), 2);
    QCOMPARE(send.lines.at(1).value("status").toInt(-1), 0);
    QString body;
    // Keeps the body of the last digest-passed frmVideoParaEx entry in the log, and requires
    // tokens "ok" on each such entry.
    for (const QJsonObject& entry : CamsimLog::read()) {
        if (entry.value("endpoint").toString() == QLatin1String("frmVideoParaEx") &&
            entry.value("digest").toString() == QLatin1String("ok")) {
            body = entry.value("body").toString();
            QCOMPARE(entry.value("tokens").toString(), QStringLiteral("ok"));
        }
    }
    // The --type, --ch, --dev and --data arguments appear as Type, Ch, Dev and Data with keys
    // sorted, so {"B":1,"A":2} is sent as {"A":2,"B":1}.
    QCOMPARE(body, QStringLiteral(R"({"Ch":1,"Data":{"A":2,"B":1},"Dev":1,"Type":0})"));

    const CliRun test = runCli({"test", "192.168.77.10", "Horn", "--user", "admin", "--password", "admin123"});
    QCOMPARE(test.exitCode, 0);
    QCOMPARE(test.lines.last().value("status").toInt(-1), 0);
}

void TestCliSessionNetns::firmwareUploadRunsToReboot()
{
    const CliRun run = runCli(
        {"upload", "192.168.77.10", m_package.fileName(), "--kind", "0", "--user", "admin", "--password", "admin123"},
        60000);
    QCOMPARE(run.exitCode, 0);
    QStringList steps;
    int lastProgress = -1;
    // Progress lines only update lastProgress; every other line with a step is recorded as the
    // step plus "+" or "-" by its ok flag, e.g. free with ok true gives "free+".
    for (const QJsonObject& line : run.lines) {
        const QString step = line.value("step").toString();
        if (step == QLatin1String("progress"))
            lastProgress = line.value("progress").toInt();
        else if (!step.isEmpty())
            steps.append(step + (line.value("ok").toBool() ? "+" : "-"));
    }
    QCOMPARE(steps, QStringList({"free+", "upload+", "applied+", "reboot+"}));
    QVERIFY(lastProgress >= 100);
    QCOMPARE(uploadParams(0).last(), QStringLiteral(R"({"uploadType":"Update"})"));
}

void TestCliSessionNetns::lockedConfigurationUpload()
{
    const CliRun run = runCli(
        {"upload", "192.168.77.16", m_package.fileName(), "--kind", "1", "--lock", "--user", "admin", "--password", ""},
        60000);
    QCOMPARE(run.exitCode, 0);
    for (const QJsonObject& line : run.lines)
        QVERIFY(line.value("step").toString() != QLatin1String("free")); // configuration needs no free memory
    QCOMPARE(uploadParams(6).last(), QStringLiteral(R"({"uploadType":"Config","LockedParam":1})"));
}

void TestCliSessionNetns::keepaliveEndsWhenCameraGoesOffline()
{
    // Camera 3 switches off 3 s after its first login.
    const CliRun run =
        runCli({"keepalive", "192.168.77.13", "--seconds", "30", "--user", "admin", "--password", "admin123"}, 40000);
    // Exit 2 is expected once the camera stops answering within the 30 s run.
    QCOMPARE(run.exitCode, 2);
    // At least three lines are required before at(1) and last() are read.
    QVERIFY(run.lines.size() >= 3);
    QCOMPARE(run.lines.at(1).value("keepalive").toBool(), true);
    QCOMPARE(run.lines.last().value("event").toString(), QStringLiteral("offline"));
}

QTEST_GUILESS_MAIN(TestCliSessionNetns)
#include "test_cli_session_netns.moc"
