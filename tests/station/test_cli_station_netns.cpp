// linestation-cli modifyip and autotest against simulated cameras inside the
// harness's namespaces. Camera i at 192.168.77.(10+i), admin/admin123, serial
// CLIS00000000000i; camera 1 answers every product test with "Result" 7;
// camera 2 refuses every address change.
#include "../integration/camsimlog.h"
#include "../integration/netnsguard.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Outcome of one CLI run. exitCode stays -1 on a timeout or an abnormal exit. lines holds standard
// output, parsed as one JSON object per line. ms is the wall time until the process exited, and
// stays 0 on a timeout.
struct CliRun
{
    int exitCode = -1;
    QList<QJsonObject> lines;
    qint64 ms = 0;
};

// Starts the CLI binary from the build folder and waits up to timeoutMs. On a timeout it kills the
// process and waits for it to end, so the next test does not meet a leftover process. It then
// returns a run with exitCode -1 and no lines, so the caller's comparisons fail.
CliRun runCli(const QStringList& arguments, int timeoutMs = 60000)
{
    CliRun run;
    QProcess cli;
    QElapsedTimer timer;
    timer.start();
    cli.start(QStringLiteral(LS_BIN_DIR "/linestation-cli"), arguments);
    if (!cli.waitForFinished(timeoutMs)) {
        cli.kill();
        cli.waitForFinished();
        return run;
    }
    run.ms = timer.elapsed();
    // After a crash, exitCode() is not meaningful, so only a normal exit reports the process's own
    // code. This keeps a crash from looking like success (0) or rejected input (2).
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    // Output is split on '\n' and empty pieces are skipped, so a trailing newline adds no object.
    // A line that is not valid JSON becomes an empty object, because fromJson then returns a null
    // document.
    for (const QByteArray& line : cli.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            run.lines.append(QJsonDocument::fromJson(line).object());
    }
    return run;
}

// A text of the English catalogue the command prints by default.
QString catalogue(const char* group, const char* key)
{
    // Reads the catalogue file again on every call. An unreadable file, or a missing group or key,
    // gives an empty string, and the expected message then shrinks to just the other part.
    QFile file(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QJsonDocument::fromJson(file.readAll()).object().value(group).toObject().value(key).toString();
}

// Credentials the simulated cameras accept. They are appended to every command that has to log in.
const QStringList kLogin{"--user", "admin", "--password", "admin123"};

// Reads RFC 4180 rows (no line breaks inside fields in these records).
QList<QStringList> readCsv(const QString& path)
{
    // A file that cannot be opened gives no rows. readAll then split on '\n' is enough only
    // because fields never contain line breaks.
    QFile file(path);
    QList<QStringList> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QStringList row;
        QByteArray field;
        bool quoted = false;
        // Drops a trailing '\r' so files with CRLF line endings parse the same way.
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        for (int i = 0; i < text.size(); ++i) {
            const char c = text.at(i);
            // Inside quotes, a doubled quote stands for one literal quote. For example "a""b"
            // reads as a"b, and i skips the second quote.
            if (quoted && c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                // Any other quote only toggles the quoted state and is not kept, so a comma
                // between quotes stays in the field.
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                row.append(QString::fromUtf8(field));
                field.clear();
            } else {
                field += c;
            }
        }
        // The last field is appended after the loop, so a line ending in a comma yields a trailing
        // empty field.
        row.append(QString::fromUtf8(field));
        rows.append(row);
    }
    return rows;
}
} // namespace

class TestCliStationNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void modifyipRefusesBadInput_data();
    void modifyipRefusesBadInput();
    void modifyipMovesTheCamera();
    void modifyipFailsWhenTheCameraNeverAnswers();
    void autotestPassesAndWritesRecords();
    void autotestReportsAFailingItem();
    void autotestWithRefusedLogin();
    void exportWritesTheFile_data();
    void exportWritesTheFile();
    void exportNeedsOneTarget();
    void updateFileIsTakenByTheFirmwarePath_data();
    void updateFileIsTakenByTheFirmwarePath();
};

void TestCliStationNetns::initTestCase()
{
    // Guard from the namespace helper. Every later slot assumes the simulated cameras at
    // 192.168.77.x are reachable here.
    LS_REQUIRE_PRIVATE_NETNS();
}

void TestCliStationNetns::modifyipRefusesBadInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("field");
    // Each row pairs arguments with one invalid value and the field name the CLI must report. The
    // 300 in the address and the 256 in the mask are out of octet range, and the gateway is empty.
    QTest::newRow("address out of range") << QStringList{"modifyip", "CLIS000000000000", "192.168.1.300"} << "address";
    QTest::newRow("empty gateway") << QStringList{"modifyip", "CLIS000000000000", "192.168.77.90", "--gateway", ""}
                                   << "gateway";
    QTest::newRow("bad mask") << QStringList{"modifyip", "CLIS000000000000", "192.168.77.90", "--mask",
                                             "255.255.255.256"}
                              << "netmask";
}

void TestCliStationNetns::modifyipRefusesBadInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, field);
    const CliRun run = runCli(arguments);
    // Exit code 2 marks rejected input. Exactly one output line means the CLI prints nothing else
    // before refusing.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.lines.size(), 1);
    QCOMPARE(run.lines.first().value("field").toString(), field);
    // Maps the reported field to the catalogue key of its label. The expected message is the
    // InputError text followed directly by that label, for example the NetMask label for
    // "netmask".
    const char* labelKey = field == QLatin1String("address")   ? "IPAdress"
                           : field == QLatin1String("netmask") ? "NetMask"
                                                               : "Gateway";
    QCOMPARE(run.lines.first().value("message").toString(),
             catalogue("Tips", "InputError") + catalogue("LineStation", labelKey));
}

void TestCliStationNetns::modifyipMovesTheCamera()
{
    // Moves camera 0 (serial ...0, at .10) to .100. QtTest runs slots in declaration order, and
    // the later autotest and export tests rely on camera 0 having left .10, so they use camera 1
    // instead.
    const CliRun run = runCli({"modifyip", "CLIS000000000000", "192.168.77.100"});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject line = run.lines.value(0);
    QCOMPARE(line.value("oldIp").toString(), QStringLiteral("192.168.77.10"));
    QCOMPARE(line.value("answeredFrom").toString(), QStringLiteral("192.168.77.100"));
    // No --mask was given, yet the reported mask must be 255.255.0.0.
    QCOMPARE(line.value("netMask").toString(), QStringLiteral("255.255.0.0"));
    QVERIFY(line.value("message").toString().endsWith("[192.168.77.10]->[192.168.77.100]"));
    // The camera serves its commands at the new address.
    const CliRun login = runCli(QStringList{"login", "192.168.77.100"} + kLogin);
    QCOMPARE(login.exitCode, 0);
}

void TestCliStationNetns::modifyipFailsWhenTheCameraNeverAnswers()
{
    // Camera 2 refuses address changes, so the CLI never gets a confirmation and must exit with 1.
    const CliRun run = runCli({"modifyip", "CLIS000000000002", "192.168.77.102"});
    QCOMPARE(run.exitCode, 1);
    // The default of true makes a missing "confirmed" key fail this check, so the key must be
    // present and false.
    QCOMPARE(run.lines.value(0).value("confirmed").toBool(true), false);
    QCOMPARE(run.lines.value(0).value("message").toString(), catalogue("Tips", "ModifyIpFailed"));
    // The whole wait, and not much more (search for the camera included).
    QVERIFY2(run.ms >= 8000 && run.ms < 20000, qPrintable(QString::number(run.ms)));
}

void TestCliStationNetns::autotestPassesAndWritesRecords()
{
    QTemporaryDir dir;
    const QString csv = dir.filePath("records.csv");
    // Runs two items on camera 1 at .11 and writes records to a CSV in a temporary folder. The MAC
    // is passed explicitly so it can be checked in the records.
    const CliRun run = runCli(
        QStringList{"autotest", "192.168.77.11", "--items", "Horn,4G5G", "--csv", csv, "--mac", "00:11:22:33:44:55"} +
        kLogin);
    // The first output line is the login result. The remaining lines carry display texts, and the
    // first of these must mention Start.
    QCOMPARE(run.lines.value(0).value("command").toString(), QStringLiteral("login"));
    QStringList texts;
    for (const QJsonObject& line : run.lines.mid(1))
        texts.append(line.value("text").toString());
    QVERIFY2(texts.value(0).contains("Start"), qPrintable(texts.join('|')));
    // Camera 1 fails the loudspeaker test (Result 7); the LTE query passes.
    QCOMPARE(run.exitCode, 1);
    const QList<QStringList> rows = readCsv(csv);
    // Column order of the header row. Index 1 is the serial, 2 the MAC, 3 the item, 4 the verdict
    // and 5 the value, as read below.
    QCOMPARE(rows.value(0), (QStringList{"time", "serial_number", "mac", "item", "verdict", "value", "text"}));
    // The login's records (serial number, version), then the two items.
    QStringList items;
    for (const QStringList& row : rows.mid(1))
        items.append(row.value(3));
    QCOMPARE(items, (QStringList{"SerialNumber", "Version", "Horn", "4G5G"}));
    // Row 0 is the header and rows 1 and 2 come from the login, so row 3 is Horn and row 4 is
    // 4G5G.
    const QStringList horn = rows.value(3);
    QCOMPARE(horn.value(1), QStringLiteral("CLIS000000000001"));
    QCOMPARE(horn.value(2), QStringLiteral("00:11:22:33:44:55"));
    QCOMPARE(horn.value(4), QStringLiteral("fail"));
    QCOMPARE(horn.value(5), QStringLiteral("7"));
    QCOMPARE(rows.value(4).value(4), QStringLiteral("pass"));
    // The time column must parse as ISO 8601 with milliseconds.
    QVERIFY(!QDateTime::fromString(horn.value(0), Qt::ISODateWithMs).isNull());
}

void TestCliStationNetns::autotestReportsAFailingItem()
{
    // Camera 0 was moved to .100 by the test above; camera 1 fails its tests.
    const CliRun run = runCli(QStringList{"autotest", "192.168.77.11", "--items", "FillLight"} + kLogin);
    QCOMPARE(run.exitCode, 1);
    QJsonObject failure;
    // Keeps the last line whose verdict is fail. If there is none, failure stays empty and every
    // comparison below fails.
    for (const QJsonObject& line : run.lines) {
        if (line.value("verdict").toString() == QLatin1String("fail"))
            failure = line;
    }
    QCOMPARE(failure.value("color").toString(), QStringLiteral("fail"));
    QCOMPARE(failure.value("item").toString(), QStringLiteral("FillLight"));
    QCOMPARE(failure.value("value").toString(), QStringLiteral("7"));
    QCOMPARE(failure.value("serialNumber").toString(), QStringLiteral("CLIS000000000001"));
    // The expected text is the item's catalogue label followed directly by the Fail label, with no
    // separator.
    QCOMPARE(failure.value("text").toString(), catalogue("TestItems", "FillLightTest") + catalogue("Public", "Fail"));
}

void TestCliStationNetns::autotestWithRefusedLogin()
{
    const CliRun run =
        runCli({"autotest", "192.168.77.11", "--items", "Horn", "--user", "admin", "--password", "wrong"});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.lines.size(), 1);
    QCOMPARE(run.lines.first().value("status").toInt(), 1);
}

void TestCliStationNetns::exportWritesTheFile_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("magic");
    // The expected leading bytes: the gzip signature for the archive, and the container magic for
    // the update file.
    QTest::newRow("archive") << "--tgz" << QByteArray("\x1f\x8b");
    QTest::newRow("update file") << "--update" << QByteArray("FPUA");
}

void TestCliStationNetns::exportWritesTheFile()
{
    QFETCH(QString, option);
    QFETCH(QByteArray, magic);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // --tgz takes a folder and the CLI chooses the file name. --update takes the full file path.
    const QString target = option == QLatin1String("--tgz") ? dir.path() : dir.filePath("ipc_config.update");
    // Camera 0 has moved in an earlier test; camera 1 refuses only product tests.
    const CliRun run = runCli(QStringList{"export", "192.168.77.11", option, target} + kLogin);
    QCOMPARE(run.exitCode, 0);
    // Two lines, the login and then the export result, which is taken from the last line.
    QCOMPARE(run.lines.size(), 2);
    const QJsonObject result = run.lines.last();
    QCOMPARE(result.value("ok").toBool(), true);
    QVERIFY(result.value("text").toString().contains(catalogue("Public", "Success")));
    const QString path = result.value("path").toString();
    if (option == QLatin1String("--tgz"))
        QVERIFY2(QRegularExpression("/CLIS_\\d+_1\\.tgz$").match(path).hasMatch(), qPrintable(path));
    else
        QCOMPARE(path, target);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(magic.size()), magic);
}

void TestCliStationNetns::exportNeedsOneTarget()
{
    // The CLI rejects each of these with exit code 2: no target, both targets together, and a
    // target folder that does not exist.
    QCOMPARE(runCli({"export", "192.168.77.10"}).exitCode, 2);
    QCOMPARE(runCli({"export", "192.168.77.10", "--tgz", "/tmp", "--update", "/tmp/x.update"}).exitCode, 2);
    QCOMPARE(runCli({"export", "192.168.77.10", "--tgz", "/no/such/folder"}).exitCode, 2);
}

void TestCliStationNetns::updateFileIsTakenByTheFirmwarePath_data()
{
    QTest::addColumn<int>("damage"); // offset of a byte to flip, -1 for none
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<int>("exitCode");
    // The container has a 140-byte header, so byte 150 lies in the payload and should upset the
    // MD5. Byte 60 is 44+16, the item's length word, so changing it must be reported as
    // item-length.
    QTest::newRow("payload changed") << 150 << "md5" << 1;
    QTest::newRow("item length changed") << 60 << "item-length" << 1;
    QTest::newRow("as exported") << -1 << "ok" << 0;
}

void TestCliStationNetns::updateFileIsTakenByTheFirmwarePath()
{
    QFETCH(int, damage);
    QFETCH(QString, verdict);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("ipc_config.update");
    QCOMPARE(runCli(QStringList{"export", "192.168.77.11", "--update", path} + kLogin).exitCode, 0);
    if (damage >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() > damage);
        // XOR with the nonzero 0x5A always changes the byte, whatever it held.
        bytes[damage] = char(bytes.at(damage) ^ 0x5A);
        QVERIFY(file.seek(0));
        // The size is unchanged, so writing from offset 0 replaces the whole file in place.
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // Camera 2 takes it through its firmware upload (and reboots for the good one).
    const int before = CamsimLog::read().size();
    const CliRun run = runCli(QStringList{"upload", "192.168.77.12", path, "--kind", "0"} + kLogin, 90000);
    QCOMPARE(run.exitCode, exitCode);
    QJsonObject upload;
    // Keeps the last upload entry. Its first file's "update" field is the camera's verdict on the
    // container.
    for (const QJsonObject& entry : CamsimLog::read().mid(before)) {
        if (entry.value("endpoint").toString() == QLatin1String("upload"))
            upload = entry;
    }
    QVERIFY(!upload.isEmpty());
    QCOMPARE(upload.value("upload").toObject().value("files").toArray().first().toObject().value("update").toString(),
             verdict);
    // Only the accepted file makes camera 2 reboot. Login is polled for up to 20 seconds so the
    // camera is back before anything else runs.
    if (exitCode == 0)
        QVERIFY(QTest::qWaitFor(
            [] {
                return runCli(QStringList{"login", "192.168.77.12"} + kLogin).exitCode == 0;
            },
            20000)); // back from its reboot
}

QTEST_GUILESS_MAIN(TestCliStationNetns)
#include "test_cli_station_netns.moc"
