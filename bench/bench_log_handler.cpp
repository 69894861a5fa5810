// Cost per line of the message handler, which runs on every logging thread,
// the receive thread included: it must stay at formatting plus one append.
#include "public_log.h"

#include <benchmark/benchmark.h>

namespace {
// The log thread empties the queue every 3 s; without a drain the queue would
// grow by millions of lines and the benchmark would measure the allocator.
constexpr int kDrainEvery = 10000;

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

void drainOutsideTiming(benchmark::State& state)
{
    state.PauseTiming();
    // The taken lines are freed here too: that is the log thread's work, not the logger's.
    PUBLIC_TakeLogLines();
    state.ResumeTiming();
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
// Real time for the threaded run: items/s is then the throughput of both
// threads together, and the CPU column the cost of one line.
BENCHMARK(BM_LogMessageHandler);
BENCHMARK(BM_LogMessageHandler)->Threads(2)->UseRealTime();

// Formatting alone, to tell how much of a line is the shared queue.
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
} // namespace

int main(int argc, char** argv)
{
    // Nothing is printed: the lines only go to the queue.
    gPrevMessageHandler = nullptr;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PUBLIC_TakeLogLines();
    return 0;
}
