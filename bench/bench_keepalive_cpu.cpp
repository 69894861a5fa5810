// CPU the station spends while it only keeps a session alive: log in to a
// camsim camera on 127.0.0.1, let the heartbeat run (one keep-alive a second)
// and read the process's CPU time (user + system, every thread) over a span of
// idle time. Prints one JSON line; exit code 1 when the login or a keep-alive
// failed.

#include "deviceserver.h"
#include "logintarget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QSemaphore>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kLoginWaitMs = 10000;

struct Options
{
    int port = 18080;
    int seconds = 30;
};

[[noreturn]] void usage(const char* program)
{
    std::fprintf(stderr,
                 "Usage: %s [--port P] [--seconds S]\n"
                 "  --port     camsim camera HTTP port on 127.0.0.1 (default 18080)\n"
                 "  --seconds  idle span measured (default 30)\n",
                 program);
    std::exit(2);
}

int parseInt(const char* program, const char* text, int low, int high)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high)
        usage(program);
    return int(value);
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        if (i + 1 >= argc)
            usage(argv[0]);
        const char* value = argv[++i];
        if (std::strcmp(name, "--port") == 0)
            options.port = parseInt(argv[0], value, 1, 65535);
        else if (std::strcmp(name, "--seconds") == 0)
            options.seconds = parseInt(argv[0], value, 1, 3600);
        else
            usage(argv[0]);
    }
    return options;
}

// Every thread of the process, so the heartbeat thread is counted.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool login(int port)
{
    LoginTarget target;
    target.deviceName = QStringLiteral("bench");
    target.ip = QStringLiteral("127.0.0.1");
    target.user = QStringLiteral("admin");
    target.password = QStringLiteral("admin123");
    target.httpPort = port;
    // The completion runs on the request's own thread.
    auto done = std::make_shared<QSemaphore>();
    auto status = std::make_shared<int>(1);
    DeviceServer::instance()->login(target, [done, status](int result, QJsonObject) {
        *status = result;
        done->release();
    });
    return done->tryAcquire(1, kLoginWaitMs) && *status == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    QCoreApplication app(argc, argv);
    // Stops and joins the heartbeat thread before the application goes.
    struct ServerRelease
    {
        ~ServerRelease() { DeviceServer::release(); }
    } serverRelease;

    int keepalives = 0;
    int failures = 0;
    bool measuring = false;
    // Queued from the heartbeat thread to this one.
    QObject::connect(DeviceServer::instance(), &DeviceServer::sig_heart_beat, &app, [&](bool alive) {
        if (!measuring)
            return;
        ++keepalives;
        if (!alive)
            ++failures;
    });

    if (!login(options.port)) {
        std::fprintf(stderr, "bench_keepalive_cpu: login to 127.0.0.1:%d failed\n", options.port);
        return 1;
    }
    // Login, thread start-up and first allocations are not idle time: start
    // counting after one settled second.
    double cpuStart = 0.0;
    QElapsedTimer wall;
    QTimer::singleShot(1000, &app, [&] {
        measuring = true;
        cpuStart = processCpuSeconds();
        wall.start();
        QTimer::singleShot(options.seconds * 1000, &app, &QCoreApplication::quit);
    });
    app.exec();

    const double cpu = processCpuSeconds() - cpuStart;
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    std::printf("{\"seconds\":%d,\"keepalives\":%d,\"cpu_percent_of_core\":%.4f,\"cpu_ms_per_keepalive\":%.3f}\n",
                options.seconds, keepalives, wallSeconds > 0.0 ? 100.0 * cpu / wallSeconds : 0.0,
                keepalives > 0 ? 1000.0 * cpu / keepalives : 0.0);
    std::fflush(stdout);

    if (keepalives == 0 || failures > 0) {
        std::fprintf(stderr, "bench_keepalive_cpu: %d of %d keep-alives failed\n", failures, keepalives);
        return 1;
    }
    return 0;
}
