// The line records store against real SQLite files: records arrive once and
// in order, replays add nothing, a database that cannot be written loses
// nothing, and a writer killed mid-batch leaves every flushed record behind.
#include "../support/ciskip.h"
#include "recordsstore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {
const QDateTime kBase(QDate(2026, 12, 13), QTime(8, 0, 0, 0), Qt::UTC);
const char* const kChildArgument = "--append-until-killed";

LineRecord makeRecord(int i, const QString& serial)
{
    LineRecord record;
    record.uuid = QUuid::createUuid();
    record.time = kBase.addMSecs(qint64(i) * 1001 + 7);
    record.station = QStringLiteral("Station-2");
    record.runId = QStringLiteral("run-%1").arg(i / 10);
    record.serialNumber = serial;
    record.mac = QStringLiteral("00:11:22:33:44:%1").arg(i % 100, 2, 10, QLatin1Char('0'));
    record.model = QStringLiteral("IPC-B1/2");
    record.firmware = QStringLiteral("V1.2.%1").arg(i);
    record.item = i % 2 ? QStringLiteral("Wifi") : QStringLiteral("FillLight");
    record.verdict = QString::fromLatin1(i % 3 ? TestRecord::kPass : TestRecord::kFail);
    record.value = QString::number(-70 + i % 5);
    record.text = QStringLiteral("信号强度:%1dBm, \"ok\"\nline %2").arg(-70 + i % 5).arg(i);
    return record;
}

// Everything in the file, in the order it was committed, on a connection of the test's own.
QList<LineRecord> readFile(const QString& path, QString* integrity = nullptr)
{
    QList<LineRecord> records;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test_read"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (integrity && query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
                *integrity = query.value(0).toString();
            query.exec(QStringLiteral("SELECT uuid, time_ms, station, run_id, serial_number, mac, model, firmware, "
                                      "item, verdict, value, text FROM records ORDER BY id"));
            while (query.next()) {
                LineRecord record;
                record.uuid = QUuid::fromString(query.value(0).toString());
                record.time = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC);
                record.station = query.value(2).toString();
                record.runId = query.value(3).toString();
                record.serialNumber = query.value(4).toString();
                record.mac = query.value(5).toString();
                record.model = query.value(6).toString();
                record.firmware = query.value(7).toString();
                record.item = query.value(8).toString();
                record.verdict = query.value(9).toString();
                record.value = query.value(10).toString();
                record.text = query.value(11).toString();
                records.append(record);
            }
            query.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test_read"));
    return records;
}

QList<LineRecord> readFallback(const QString& path)
{
    QList<LineRecord> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        LineRecord record;
        if (LineRecord::from_json(QJsonDocument::fromJson(line).object(), &record))
            records.append(record);
    }
    return records;
}

// Clears the immutable flag again however the test ends, so the temporary folder can go.
struct ImmutableFile
{
    QString path;
    bool set = false;
    ~ImmutableFile()
    {
        if (set)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
    }
};

// The child of killedWriterLosesNothing: appends until killed, printing each
// record's identity only once flush() said it is committed.
int appendUntilKilled(const QString& path)
{
    RecordsStore store;
    store.open(path, QFileInfo(path).absolutePath());
    for (int i = 0; i < 200000; ++i) {
        QList<QUuid> uuids;
        for (int j = 0; j < 7; ++j) {
            const LineRecord record = makeRecord(i * 7 + j, QStringLiteral("KILL%1").arg(i));
            uuids.append(record.uuid);
            store.append(record);
        }
        if (!store.flush(5000))
            return 2;
        for (const QUuid& uuid : uuids)
            std::printf("%s\n", qPrintable(uuid.toString(QUuid::WithoutBraces)));
        std::fflush(stdout);
    }
    return 0;
}
} // namespace

class TestRecordsStore : public QObject
{
    Q_OBJECT
private slots:
    void conversionFromTestRecord();
    void appendedRecordsArriveOnceInOrder();
    void flushWaitsForTheCommit();
    void replayAddsNothing();
    void overflowKeepsOrder();
    void faultKeepsRecords_data();
    void faultKeepsRecords();
    void recordsWaitUntilTheDatabaseTakesThem();
    void fallbackIsWrittenAtNextOpen();
    void killedWriterLosesNothing();
};

void TestRecordsStore::conversionFromTestRecord()
{
    TestRecord test;
    test.time = QDateTime(QDate(2026, 12, 12), QTime(21, 30, 15, 250), Qt::OffsetFromUTC, 8 * 3600);
    test.serialNumber = QStringLiteral("ABCD000000000001");
    test.mac = QStringLiteral("00:11:22:33:44:55");
    test.item = QStringLiteral("Wifi");
    test.verdict = QString::fromLatin1(TestRecord::kPass);
    test.value = QStringLiteral("-70");
    test.text = QStringLiteral("Signal quality:-70dBm");
    const LineRecord::Context context{QStringLiteral("Station-1"), LineRecord::new_run_id(), QStringLiteral("IPC-B1/2"),
                                      QStringLiteral("V1.0.3")};
    const LineRecord line = LineRecord::from_test_record(test, context);
    QVERIFY(!line.uuid.isNull());
    QCOMPARE(line.time.timeSpec(), Qt::UTC);
    QCOMPARE(line.time, QDateTime(QDate(2026, 12, 12), QTime(13, 30, 15, 250), Qt::UTC));
    QCOMPARE(line.station, context.station);
    QCOMPARE(line.runId, context.runId);
    QCOMPARE(line.model, context.model);
    QCOMPARE(line.firmware, context.firmware);
    QCOMPARE(line.serialNumber, test.serialNumber);
    QCOMPARE(line.mac, test.mac);
    QCOMPARE(line.item, test.item);
    QCOMPARE(line.verdict, test.verdict);
    QCOMPARE(line.value, test.value);
    QCOMPARE(line.text, test.text);
    QVERIFY(LineRecord::from_test_record(test, context).uuid != line.uuid);

    LineRecord back;
    QVERIFY(LineRecord::from_json(line.to_json(), &back));
    QCOMPARE(back, line);
    QCOMPARE(line.to_json().value("time").toString(), QStringLiteral("2026-12-12T13:30:15.250Z"));
}

void TestRecordsStore::appendedRecordsArriveOnceInOrder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RecordsStore store;
    QSignalSpy states(&store, &RecordsStore::sig_state);
    store.open(dir.filePath("records.db"), dir.path());
    QTRY_COMPARE(store.state().mode, RecordsStore::Mode::LocalOnly);

    // One at a time, as result lines appear: each committed within 200 ms.
    QList<LineRecord> appended;
    for (int i = 0; i < 20; ++i) {
        appended.append(makeRecord(i, QStringLiteral("SN%1").arg(i % 3)));
        store.append(appended.last());
        QVERIFY2(store.flush(200), qPrintable(QStringLiteral("record %1").arg(i)));
    }
    // A burst larger than a batch.
    for (int i = 20; i < 20 + int(RecordsStore::kBatchSize) * 2 + 5; ++i) {
        appended.append(makeRecord(i, QStringLiteral("SN%1").arg(i % 3)));
        store.append(appended.last());
    }
    QVERIFY(store.flush(200));
    QCOMPARE(store.waiting(), 0);

    QString integrity;
    const QList<LineRecord> stored = readFile(store.database_path(), &integrity);
    QCOMPARE(integrity, QStringLiteral("ok"));
    QCOMPARE(stored.size(), appended.size());
    for (int i = 0; i < appended.size(); ++i)
        QCOMPARE(stored.at(i), appended.at(i));

    QString error;
    const QList<LineRecord> sn1 = store.records_of_serial(QStringLiteral("SN1"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QList<LineRecord> expected;
    for (const LineRecord& record : appended) {
        if (record.serialNumber == QLatin1String("SN1"))
            expected.append(record);
    }
    QCOMPARE(sn1, expected);
    const QList<LineRecord> between = store.records_between(appended.at(5).time, appended.at(9).time, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(between, appended.mid(5, 4));

    const RecordsStore::State idle{RecordsStore::Mode::LocalOnly, 0, 0, {}, {}};
    QTRY_VERIFY(!states.isEmpty() && states.last().at(0).value<RecordsStore::State>() == idle);
    QCOMPARE(store.close(), 0);
    QVERIFY(!QFile::exists(store.fallback_path()));
}

void TestRecordsStore::flushWaitsForTheCommit()
{
    // Another connection holds the write lock: the writer cannot commit, so
    // flush() must not say it did; once the lock goes, everything is committed.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("records.db");
    RecordsStore store;
    store.open(path, dir.path());
    QTRY_COMPARE(store.state().mode, RecordsStore::Mode::LocalOnly);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test_lock"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery lock(db);
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QList<LineRecord> appended;
        for (int i = 0; i < 10; ++i) {
            appended.append(makeRecord(i, QStringLiteral("SNK")));
            store.append(appended.last());
        }
        QVERIFY(!store.flush(300));
        QCOMPARE(store.waiting(), appended.size());
        QVERIFY(readFile(path).isEmpty());
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
        QVERIFY(store.flush(2000));
        QCOMPARE(readFile(path), appended);
        lock.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test_lock"));
}

void TestRecordsStore::replayAddsNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("records.db");
    QList<LineRecord> appended;
    for (int i = 0; i < 30; ++i)
        appended.append(makeRecord(i, QStringLiteral("SNR")));
    {
        RecordsStore store;
        store.open(path, dir.path());
        for (const LineRecord& record : appended)
            store.append(record);
        QVERIFY(store.flush(2000));
        // The same identities again, one of them with another text: the first copy stays.
        LineRecord changed = appended.at(3);
        changed.text = QStringLiteral("replayed");
        store.append(changed);
        for (const LineRecord& record : appended)
            store.append(record);
        QVERIFY(store.flush(2000));
    }
    {
        RecordsStore store;
        store.open(path, dir.path());
        for (const LineRecord& record : appended)
            store.append(record);
        QVERIFY(store.flush(2000));
    }
    QCOMPARE(readFile(path), appended);
}

void TestRecordsStore::overflowKeepsOrder()
{
    // Appended while the writer cannot take them (the station's file of a
    // line database has no folder), more than the queue holds: the overflow
    // keeps them, in order, for the fallback file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dataFolder = dir.filePath("missing");
    QList<LineRecord> appended;
    {
        RecordsStore store;
        store.open(QStringLiteral("postgresql://user:secret@localhost:5432/line"), dataFolder);
        QTRY_COMPARE(store.state().mode, RecordsStore::Mode::Error);
        QVERIFY(!store.error_text().contains(QLatin1String("secret")));
        for (int i = 0; i < int(RecordsStore::kQueueCapacity) + 100; ++i) {
            appended.append(makeRecord(i, QStringLiteral("SNO")));
            store.append(appended.last());
        }
        QCOMPARE(store.waiting(), appended.size());
        QCOMPARE(store.close(), appended.size());
    }
    QCOMPARE(readFallback(QDir(dataFolder).filePath(RecordsStore::kFallbackFileName)), appended);
}

enum Fault
{
    Corrupt,
    ReadOnly,
    Folder,
    MissingFolder,
    PostgreSql,
};
Q_DECLARE_METATYPE(Fault)

void TestRecordsStore::faultKeepsRecords_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("corrupt file") << Corrupt << "file is not a database";
    // Root writes through 0444, so the file is made immutable (chattr +i) instead.
    QTest::newRow("read-only file") << ReadOnly << "readonly database";
    QTest::newRow("path is a folder") << Folder << "a folder, not a database file";
    QTest::newRow("missing folder") << MissingFolder << "does not exist";
    // The station's own file of a line database wins: nothing is committed, nothing forwarded.
    QTest::newRow("line database, missing data folder") << PostgreSql << "does not exist";
}

void TestRecordsStore::faultKeepsRecords()
{
    QFETCH(Fault, fault);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString url = dir.filePath("records.db");
    QByteArray before;
    ImmutableFile immutable;
    switch (fault) {
    case Corrupt: {
        QFile file(url);
        QVERIFY(file.open(QIODevice::WriteOnly));
        before = QByteArray("this is not SQLite\n").repeated(300);
        file.write(before);
        break;
    }
    case ReadOnly: {
        {
            RecordsStore store;
            store.open(url, dir.path());
            store.append(makeRecord(0, QStringLiteral("SNRO")));
            QVERIFY(store.flush(2000));
        }
        QFile file(url);
        QVERIFY(file.open(QIODevice::ReadOnly));
        before = file.readAll();
        immutable.path = url;
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), url}) != 0)
            LS_SKIP_UNLESS_CI("chattr +i is not available here");
        immutable.set = true;
        break;
    }
    case Folder:
        QVERIFY(QDir(dir.path()).mkdir("records.db"));
        break;
    case MissingFolder:
        url = dir.filePath("no-such-folder/records.db");
        break;
    case PostgreSql:
        url = QStringLiteral("postgresql://station:secret@127.0.0.1:1/line");
        break;
    }
    QString fallbackFolder = dir.filePath("data");
    QVERIFY(QDir(dir.path()).mkdir("data"));
    if (fault == PostgreSql)
        fallbackFolder = dir.filePath("data/missing");

    QList<LineRecord> appended;
    {
        RecordsStore store;
        QSignalSpy states(&store, &RecordsStore::sig_state);
        store.open(url, fallbackFolder);
        QTRY_COMPARE(store.state().mode, RecordsStore::Mode::Error);
        QVERIFY2(store.error_text().contains(reason), qPrintable(store.error_text()));
        if (fault != PostgreSql)
            QVERIFY2(store.error_text().startsWith(url), qPrintable(store.error_text()));
        else
            QVERIFY2(!store.error_text().contains(QLatin1String("secret")), qPrintable(store.error_text()));
        QTRY_VERIFY(!states.isEmpty() &&
                    states.last().at(0).value<RecordsStore::State>().mode == RecordsStore::Mode::Error);
        QCOMPARE(states.last().at(0).value<RecordsStore::State>().error, store.error_text());

        for (int i = 0; i < 10; ++i) {
            appended.append(makeRecord(i, QStringLiteral("SNF")));
            store.append(appended.last());
        }
        QCOMPARE(store.waiting(), appended.size());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!store.flush(5000));
        QVERIFY(timer.elapsed() < 1000); // an error answers at once, testing goes on
        QTRY_COMPARE(states.last().at(0).value<RecordsStore::State>().waiting, appended.size());
        QCOMPARE(store.close(), appended.size());
    }
    QCOMPARE(readFallback(QDir(fallbackFolder).filePath(RecordsStore::kFallbackFileName)), appended);
    if (!before.isEmpty()) {
        QFile file(url);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll() == before, "the database file was changed");
    }
}

void TestRecordsStore::recordsWaitUntilTheDatabaseTakesThem()
{
    // The folder of the database appears while the station runs (a drive
    // mounted late): what waited in memory is committed, in order.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("late/records.db");
    RecordsStore store;
    store.open(path, dir.path());
    QTRY_COMPARE(store.state().mode, RecordsStore::Mode::Error);
    QList<LineRecord> appended;
    for (int i = 0; i < 5; ++i) {
        appended.append(makeRecord(i, QStringLiteral("SNL")));
        store.append(appended.last());
    }
    LineRecord bare; // neither identity nor time: the store gives both
    bare.serialNumber = QStringLiteral("SNL");
    store.append(bare);
    store.append(bare);
    QVERIFY(QDir(dir.path()).mkdir("late"));
    QTRY_COMPARE_WITH_TIMEOUT(store.state().mode, RecordsStore::Mode::LocalOnly, RecordsStore::kRetryMs * 3);
    QVERIFY(store.flush(2000));
    QCOMPARE(store.error_text(), QString());
    const QList<LineRecord> stored = readFile(path);
    QCOMPARE(stored.size(), appended.size() + 2);
    QCOMPARE(stored.mid(0, appended.size()), appended);
    QVERIFY(!stored.at(5).uuid.isNull());
    QVERIFY(stored.at(5).uuid != stored.at(6).uuid);
    QVERIFY(stored.at(5).time.isValid());
    QCOMPARE(store.close(), 0);
}

void TestRecordsStore::fallbackIsWrittenAtNextOpen()
{
    // A run whose database was missing left its records in the fallback file;
    // the next run writes them first, once each, and the file goes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fallback = QDir(dir.path()).filePath(RecordsStore::kFallbackFileName);
    QList<LineRecord> appended;
    {
        RecordsStore store;
        store.open(dir.filePath("missing/records.db"), dir.path());
        for (int i = 0; i < 5; ++i) {
            appended.append(makeRecord(i, QStringLiteral("SNB")));
            store.append(appended.last());
        }
        QCOMPARE(store.close(), appended.size());
    }
    QFile file(fallback);
    QVERIFY(file.open(QIODevice::Append));
    file.write("{\"not\": \"a record\"}\n");
    file.close();
    QVERIFY(QFile::copy(fallback, dir.filePath("copy.jsonl")));

    const QString path = dir.filePath("records.db");
    {
        RecordsStore store;
        store.open(path, dir.path());
        appended.append(makeRecord(5, QStringLiteral("SNB")));
        store.append(appended.last());
        QVERIFY(store.flush(2000));
        QCOMPARE(readFile(path), appended);
        QCOMPARE(store.close(), 0);
    }
    // Only the line that is no record is kept.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("{\"not\": \"a record\"}\n"));
    file.close();

    // A crash after the records were committed but before the file went: written again, nothing doubles.
    QVERIFY(QFile::remove(fallback));
    QVERIFY(QFile::copy(dir.filePath("copy.jsonl"), fallback));
    {
        RecordsStore store;
        store.open(path, dir.path());
        QVERIFY(store.flush(2000));
        QCOMPARE(store.close(), 0);
    }
    QCOMPARE(readFile(path), appended);
}

void TestRecordsStore::killedWriterLosesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("records.db");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildArgument), path});
    QVERIFY(child.waitForStarted(5000));

    QStringList printed;
    QByteArray pending;
    QElapsedTimer timer;
    timer.start();
    while (printed.size() < 2000 && timer.elapsed() < 60000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        pending += child.readAllStandardOutput();
        const int end = pending.lastIndexOf('\n');
        if (end < 0)
            continue;
        for (const QByteArray& line : pending.left(end).split('\n'))
            printed.append(QString::fromLatin1(line));
        pending.remove(0, end + 1);
    }
    QVERIFY2(child.state() == QProcess::Running, "the child ended before it was killed");
    child.kill(); // SIGKILL, in the middle of its appends and commits
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    pending += child.readAllStandardOutput();
    const int end = pending.lastIndexOf('\n');
    if (end >= 0) {
        for (const QByteArray& line : pending.left(end).split('\n'))
            printed.append(QString::fromLatin1(line));
    }
    QVERIFY(printed.size() >= 2000);

    QString integrity;
    const QList<LineRecord> stored = readFile(path, &integrity);
    QCOMPARE(integrity, QStringLiteral("ok"));
    QSet<QString> storedUuids;
    for (const LineRecord& record : stored)
        storedUuids.insert(record.uuid.toString(QUuid::WithoutBraces));
    QCOMPARE(storedUuids.size(), stored.size());
    for (const QString& uuid : printed)
        QVERIFY2(storedUuids.contains(uuid), qPrintable(uuid + " was printed but is not stored"));
    // Printed in the order appended, and the file keeps that order.
    for (int i = 0; i < printed.size(); ++i)
        QCOMPARE(stored.at(i).uuid.toString(QUuid::WithoutBraces), printed.at(i));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kChildArgument) == 0)
        return appendUntilKilled(QString::fromLocal8Bit(argv[2]));
    TestRecordsStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_recordsstore.moc"
