// The line records at a month's size: a SQLite file of 1,000,000 records
// (about 2,000 cameras a day for 30 days, 11 items a turn, a third of the
// cameras tested twice), built once per run through RecordsWriter batches in
// a temporary folder. Measured on it: one camera's records by serial number
// (goal under 5 ms), one day's report, read and counted and drawn as HTML
// (goal under 1 s), and records committed per second through
// RecordsStore::append() and flush() (goal at least 20,000/s), and the
// longest a single append() keeps its caller waiting (goal under 5 ms).
#include "recordsquery.h"
#include "recordsreport.h"
#include "recordsstore.h"
#include "recordswriter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {
constexpr int kRecords = 1000000;
constexpr int kDays = 30;
constexpr int kItemsPerTurn = 11;
constexpr int kBatch = 10000;
const char* const kItems[kItemsPerTurn] = {"FillLight", "AlarmLight", "IrcutNight", "IrcutDay", "Horn",   "Mic",
                                           "Wifi",      "4G5G",       "PTZ",        "Print",    "Restore"};

struct Month
{
    QTemporaryDir dir;
    QString path;
    QDate firstDay;
    QStringList serials; // every camera, for the look-ups
};

Month* gMonth = nullptr;

QString serial_of(int day, int camera)
{
    return QStringLiteral("LS%1%2").arg(day, 2, 10, QLatin1Char('0')).arg(camera, 6, 10, QLatin1Char('0'));
}

// Turns from 08:00 local on, one every ~14 s; a camera with a failure gets a
// second turn right after its first.
bool build_month(Month* month)
{
    month->path = month->dir.filePath(QStringLiteral("records.sqlite"));
    month->firstDay = QDate::currentDate().addDays(-kDays);
    RecordsWriter writer(QStringLiteral("bench_build"));
    QString error;
    if (!writer.open(month->path, &error)) {
        fprintf(stderr, "bench_records: %s\n", qPrintable(error));
        return false;
    }
    std::mt19937 random(20261213);
    std::bernoulli_distribution fails(0.035);
    const int turnsPerDay = kRecords / kItemsPerTurn / kDays + 1;
    std::vector<LineRecord> batch;
    batch.reserve(kBatch);
    int written = 0;
    QElapsedTimer timer;
    timer.start();
    for (int day = 0; day < kDays && written < kRecords; ++day) {
        const QDateTime start(month->firstDay.addDays(day), QTime(8, 0), Qt::LocalTime);
        int camera = 0;
        bool retest = false;
        for (int turn = 0; turn < turnsPerDay && written < kRecords; ++turn) {
            if (!retest)
                month->serials.append(serial_of(day, ++camera));
            const QString serial = month->serials.last();
            const QString runId = LineRecord::new_run_id();
            const QDateTime turnStart = start.addMSecs(qint64(turn) * 14000);
            bool failed = false;
            for (int item = 0; item < kItemsPerTurn && written < kRecords; ++item) {
                LineRecord record;
                record.uuid = QUuid::createUuid();
                record.time = turnStart.addMSecs(item * 1000 + 250).toUTC();
                record.station = QStringLiteral("Station-%1").arg(1 + camera % 2);
                record.runId = runId;
                record.serialNumber = serial;
                record.mac = QStringLiteral("00:11:22:%1:%2:%3")
                                 .arg(day, 2, 10, QLatin1Char('0'))
                                 .arg(camera / 100, 2, 10, QLatin1Char('0'))
                                 .arg(camera % 100, 2, 10, QLatin1Char('0'));
                record.model = QStringLiteral("IPC-B1/2");
                record.firmware = QStringLiteral("V1.2.3");
                record.item = QString::fromLatin1(kItems[item]);
                // A retest passes: the line sends a camera back once its fault is mended.
                const bool fail = !retest && fails(random);
                failed = failed || fail;
                record.verdict = QString::fromLatin1(fail ? TestRecord::kFail : TestRecord::kPass);
                record.value = QString::number(-60 - item);
                record.text = QStringLiteral("%1 %2").arg(record.item, record.verdict);
                batch.push_back(record);
                ++written;
                if (batch.size() == size_t(kBatch)) {
                    if (!writer.write(batch, &error)) {
                        fprintf(stderr, "bench_records: %s\n", qPrintable(error));
                        return false;
                    }
                    batch.clear();
                }
            }
            retest = failed;
        }
    }
    if (!batch.empty() && !writer.write(batch, &error)) {
        fprintf(stderr, "bench_records: %s\n", qPrintable(error));
        return false;
    }
    writer.close();
    fprintf(stderr, "bench_records: %d records, %d cameras written in %.1f s\n", written, int(month->serials.size()),
            timer.elapsed() / 1000.0);
    return true;
}

void BM_SerialLookup(benchmark::State& state)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, gMonth->serials.size() - 1);
    qint64 records = 0;
    for (auto _ : state) {
        RecordsQuery::Filter filter;
        filter.serialNumber = gMonth->serials.at(pick(random));
        QString error;
        const QList<LineRecord> found = RecordsQuery::read(gMonth->path, filter, &error);
        if (found.isEmpty()) {
            state.SkipWithError(error.isEmpty() ? "no records for a known serial number" : qPrintable(error));
            break;
        }
        records += found.size();
    }
    state.counters["records_per_lookup"] = double(records) / std::max<qint64>(1, state.iterations());
}
BENCHMARK(BM_SerialLookup)->Unit(benchmark::kMillisecond);

void BM_DayReport(benchmark::State& state)
{
    const QDate day = gMonth->firstDay.addDays(kDays / 2);
    qint64 bytes = 0;
    int records = 0;
    for (auto _ : state) {
        RecordsQuery::Filter filter;
        filter.since = QDateTime(day, QTime(0, 0), Qt::LocalTime);
        filter.until = QDateTime(day.addDays(1), QTime(0, 0), Qt::LocalTime);
        QString error;
        const QList<LineRecord> found = RecordsQuery::read(gMonth->path, filter, &error);
        if (found.isEmpty()) {
            state.SkipWithError(error.isEmpty() ? "no records for the day" : qPrintable(error));
            break;
        }
        const RecordsReport report(found, filter.since, filter.until);
        const QByteArray page = report.html();
        benchmark::DoNotOptimize(report.summary());
        bytes += page.size();
        records = found.size();
    }
    state.counters["records"] = records;
    state.counters["html_bytes"] = double(bytes) / std::max<qint64>(1, state.iterations());
}
BENCHMARK(BM_DayReport)->Unit(benchmark::kMillisecond);

// Appended as a burst and flushed: the writer's batches into the month's
// file, whose indexes are at full size.
void BM_StoreInserts(benchmark::State& state)
{
    const int perIteration = int(state.range(0));
    RecordsStore store;
    store.open(gMonth->path, gMonth->dir.path());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int next = 0;
    for (auto _ : state) {
        for (int i = 0; i < perIteration; ++i, ++next) {
            LineRecord record;
            record.uuid = QUuid::createUuid();
            record.time = now.addMSecs(next);
            record.station = QStringLiteral("Station-1");
            record.runId = QStringLiteral("bench-%1").arg(next / kItemsPerTurn);
            record.serialNumber = QStringLiteral("NEW%1").arg(next / kItemsPerTurn, 8, 10, QLatin1Char('0'));
            record.item = QString::fromLatin1(kItems[next % kItemsPerTurn]);
            record.verdict = QString::fromLatin1(TestRecord::kPass);
            record.text = record.item;
            store.append(record);
        }
        if (!store.flush(120000)) {
            state.SkipWithError(qPrintable(store.error_text()));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * perIteration);
    store.close();
}
BENCHMARK(BM_StoreInserts)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What the thread that shows the lines (the GUI thread) waits because of
// records: append() of a pipeline's turns, 11 records at a time, while the
// writer commits the turns before them into the month's file. The worst
// single append() is the number that matters (goal under 5 ms).
void BM_AppendWait(benchmark::State& state)
{
    const int turns = int(state.range(0));
    RecordsStore store;
    store.open(gMonth->path, gMonth->dir.path());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qint64 worstNs = 0;
    std::vector<qint64> waits;
    waits.reserve(size_t(turns) * kItemsPerTurn);
    int next = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        for (int turn = 0; turn < turns; ++turn) {
            for (int item = 0; item < kItemsPerTurn; ++item, ++next) {
                LineRecord record;
                record.time = now.addMSecs(next);
                record.station = QStringLiteral("Station-1");
                record.runId = QStringLiteral("gui-%1").arg(turn);
                record.serialNumber = QStringLiteral("GUI%1").arg(next / kItemsPerTurn, 8, 10, QLatin1Char('0'));
                record.item = QString::fromLatin1(kItems[item]);
                record.verdict = QString::fromLatin1(TestRecord::kPass);
                record.text = record.item;
                timer.start();
                store.append(record);
                const qint64 waited = timer.nsecsElapsed();
                waits.push_back(waited);
                worstNs = std::max(worstNs, waited);
            }
            // The next camera's turn comes a little later, not all at once.
            QThread::usleep(200);
        }
        if (!store.flush(120000)) {
            state.SkipWithError(qPrintable(store.error_text()));
            break;
        }
    }
    std::sort(waits.begin(), waits.end());
    state.counters["worst_append_ms"] = double(worstNs) / 1e6;
    state.counters["p999_append_us"] = waits.empty() ? 0.0 : double(waits[waits.size() * 999 / 1000]) / 1e3;
    store.close();
}
BENCHMARK(BM_AppendWait)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Month month;
    if (!month.dir.isValid() || !build_month(&month))
        return 1;
    gMonth = &month;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
