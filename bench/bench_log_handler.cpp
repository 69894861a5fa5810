// Cost per line of the message handler, which runs on every logging thread,
// the receive thread included. As the program installs it, it formats the
// line, appends it to the queue and hands it on to Qt's default handler, which
// writes it to stderr; that whole path is what a logging thread pays. The
// handler without the hand-on and the formatting alone are measured beside it.
//
// stderr is sent to a temporary file for the run (the terminal would measure
// the terminal); the bytes written are printed at the end to show the lines
// went there.
#include "public_log.h"

#include <benchmark/benchmark.h>

#include <QDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The log thread empties the queue every 3 s; without a drain the queue would
// grow by millions of lines and the benchmark would measure the allocator.
constexpr int kDrainEvery = 10000;

// Qt's default handler: what the program's handler hands each line on to.
QtMessageHandler gQtDefaultHandler = nullptr;

const QMessageLogContext& sampleContext()
{
    static const QMessageLogContext context("src/Server/deviceserver.cpp", 142, "start_search_device", "default");
    return context;
}

const QString& sampleMessage()
{
    static const QString message = QStringLiteral("---- get ip: ----- \"192.168.77.1\" -----");
    return message;
}

// The file stderr goes to, and what was written to it before it was last emptied.
int gSink = -1;
std::atomic<long long> gSinkBytes{0};

void drainOutsideTiming(benchmark::State& state)
{
    state.PauseTiming();
    // The taken lines are freed here too: that is the log thread's work, not the logger's.
    PUBLIC_TakeLogLines();
    // Emptied as it fills, so a long run does not leave gigabytes behind.
    if (gSink >= 0 && state.thread_index() == 0) {
        const off_t size = lseek(gSink, 0, SEEK_END);
        if (size > 0 && ftruncate(gSink, 0) == 0 && lseek(gSink, 0, SEEK_SET) == 0)
            gSinkBytes += size;
    }
    state.ResumeTiming();
}

// Set once before the run's threads start.
void chainToQt(const benchmark::State&)
{
    gPrevMessageHandler = gQtDefaultHandler;
}

void chainToNothing(const benchmark::State&)
{
    gPrevMessageHandler = nullptr;
}

void BM_LogMessageHandler(benchmark::State& state)
{
    const QMessageLogContext& context = sampleContext();
    const QString& message = sampleMessage();
    int sinceDrain = 0;
    for (auto _ : state) {
        log_message_handler(QtDebugMsg, context, message);
        if (++sinceDrain == kDrainEvery) {
            sinceDrain = 0;
            drainOutsideTiming(state);
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        PUBLIC_TakeLogLines();
}
// Real time for the threaded runs: items/s is then the throughput of both
// threads together, and the CPU column the cost of one line.
// As the program runs it: handed on to Qt's default handler, stderr to a file.
BENCHMARK(BM_LogMessageHandler)->Name("BM_LogMessageHandler/asRun")->Setup(chainToQt)->Teardown(chainToNothing);
BENCHMARK(BM_LogMessageHandler)
    ->Name("BM_LogMessageHandler/asRun")
    ->Setup(chainToQt)
    ->Teardown(chainToNothing)
    ->Threads(2)
    ->UseRealTime();
// The handler alone: format plus queue append, nothing handed on.
BENCHMARK(BM_LogMessageHandler)->Name("BM_LogMessageHandler/alone")->Setup(chainToNothing);
BENCHMARK(BM_LogMessageHandler)->Name("BM_LogMessageHandler/alone")->Setup(chainToNothing)->Threads(2)->UseRealTime();

// Formatting alone, to tell how much of a line is the shared queue: the
// public form that takes a QDateTime (the time text made whole each line).
void BM_FormatLogLine(benchmark::State& state)
{
    const QMessageLogContext& context = sampleContext();
    const QString& message = sampleMessage();
    for (auto _ : state) {
        QString line =
            PUBLIC_FormatLogLine(QtDebugMsg, context.file, context.line, message, QDateTime::currentDateTime());
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatLogLine);
BENCHMARK(BM_FormatLogLine)->Threads(2)->UseRealTime();

// The handler's own formatting: the clock read and the line, with the parts
// that last a second or a call site kept per thread.
void BM_FormatLogLineAt(benchmark::State& state)
{
    const QMessageLogContext& context = sampleContext();
    const QString& message = sampleMessage();
    for (auto _ : state) {
        const qint64 now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        QString line = PUBLIC_FormatLogLineAt(QtDebugMsg, context.file, context.line, message, now);
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatLogLineAt);
BENCHMARK(BM_FormatLogLineAt)->Threads(2)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // What qInstallMessageHandler hands back to the program when it installs its own.
    gQtDefaultHandler = qInstallMessageHandler(nullptr);
    gPrevMessageHandler = nullptr;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QByteArray path = QDir::tempPath().toLocal8Bit() + "/bench_log_handler-stderr-XXXXXX";
    gSink = mkstemp(path.data());
    if (gSink < 0) {
        perror("bench_log_handler: temporary file");
        return 1;
    }
    fflush(stderr);
    const int terminal = dup(STDERR_FILENO);
    dup2(gSink, STDERR_FILENO);
    benchmark::RunSpecifiedBenchmarks();
    fflush(stderr);
    dup2(terminal, STDERR_FILENO);
    close(terminal);
    gSinkBytes += lseek(gSink, 0, SEEK_END);
    close(gSink);
    gSink = -1;
    unlink(path.constData());
    printf("stderr of the asRun rows: %lld bytes to a file\n", gSinkBytes.load());

    benchmark::Shutdown();
    PUBLIC_TakeLogLines();
    return 0;
}
