// One synchronous command of the station (DeviceServer::send_digest_request_sync)
// against the least any client can do for the same exchange: a bare libcurl
// post with Digest authentication and a new easy handle per request. Both
// alternate in blocks within one run so they share the machine's conditions;
// the ratio of the medians is what the station adds.
//
// Talks only to a camsim camera serving HTTP on 127.0.0.1 (run-command-bench.sh
// starts one). Prints one JSON line; exit code 1 when any request failed.

#include "deviceserver.h"
#include "logintarget.h"
#include "public_sessionhash.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QSemaphore>
#include <QThread>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The same login as the station's own; the body is the fixed keep-alive body.
constexpr char kUser[] = "admin";
constexpr char kPassword[] = "admin123";
constexpr char kBody[] = R"({"Type":0,"Dev":1,"Ch":1,"Data":{}})";
constexpr char kEndpoint[] = "frmKeepSessionAlive";
constexpr int kLoginWaitMs = 10000;

struct Options
{
    int port = 18080;
    int requests = 2000;
    int warmup = 100;
    int block = 50;
};

struct EasyDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

[[noreturn]] void usage(const char* program)
{
    std::fprintf(stderr,
                 "Usage: %s [--port P] [--requests N] [--warmup W] [--block B]\n"
                 "  --port      camsim camera HTTP port on 127.0.0.1 (default 18080)\n"
                 "  --requests  measured requests per side (default 2000)\n"
                 "  --warmup    unmeasured requests per side first (default 100)\n"
                 "  --block     requests per side before switching (default 50)\n",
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
        else if (std::strcmp(name, "--requests") == 0)
            options.requests = parseInt(argv[0], value, 1, 20000);
        else if (std::strcmp(name, "--warmup") == 0)
            options.warmup = parseInt(argv[0], value, 0, 10000);
        else if (std::strcmp(name, "--block") == 0)
            options.block = parseInt(argv[0], value, 1, 20000);
        else
            usage(argv[0]);
    }
    return options;
}

// --- the floor --------------------------------------------------------------

size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// What the floor sends, prepared once: it has no session bookkeeping to do, and
// the tokens do not change while the camera does not rotate them.
struct FloorRequest
{
    std::string url;
    HeaderList headers;
};

FloorRequest makeFloorRequest(int port, const PUBLIC_SessionHash& hash)
{
    FloorRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/digest/" + kEndpoint;
    const std::string lines[] = {
        "User-Agent: curl/4.7.2",
        "Content-Type: application/json; charset=utf-8",
        "S-HASH: " + hash.sHash.toStdString(),
        "C-HASH: " + hash.cHash.toStdString(),
        "X-HASH: " + hash.xHash.toStdString(),
    };
    for (const std::string& line : lines)
        request.headers.reset(curl_slist_append(request.headers.release(), line.c_str()));
    return request;
}

// One exchange as bare as libcurl allows: a new handle, so a new connection
// and a new Digest challenge, exactly like the station's transport.
bool floorOnce(const FloorRequest& request)
{
    EasyHandle handle(curl_easy_init());
    if (!handle)
        return false;
    CURL* h = handle.get();
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, kBody);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(sizeof kBody - 1));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, request.headers.get());
    curl_easy_setopt(h, CURLOPT_USERNAME, kUser);
    curl_easy_setopt(h, CURLOPT_PASSWORD, kPassword);
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_DIGEST));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(h) != CURLE_OK)
        return false;
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    return code == 200;
}

// --- the station --------------------------------------------------------------

bool stationOnce(const QJsonObject& body)
{
    int status = 1;
    QJsonObject reply;
    DeviceServer::instance()->send_digest_request_sync(QStringLiteral("POST"), QString::fromLatin1(kEndpoint), body,
                                                       status, reply);
    return status == 0;
}

// --- measurement ----------------------------------------------------------------

struct Side
{
    std::vector<double> latenciesMs;
    int failures = 0;
};

template <typename Exchange> void measure(Side& side, int count, bool keep, const Exchange& exchange)
{
    for (int i = 0; i < count; ++i) {
        const Clock::time_point start = Clock::now();
        const bool ok = exchange();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!ok)
            ++side.failures;
        if (keep)
            side.latenciesMs.push_back(ms);
    }
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const double position = fraction * double(values.size() - 1);
    const size_t low = size_t(position);
    const size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (position - double(low));
}

// Back-to-back requests per second of one side: its count over the time spent in it.
double requestsPerSecond(const std::vector<double>& latenciesMs)
{
    double totalMs = 0.0;
    for (double ms : latenciesMs)
        totalMs += ms;
    return totalMs > 0.0 ? double(latenciesMs.size()) * 1000.0 / totalMs : 0.0;
}

bool login(int port)
{
    LoginTarget target;
    target.deviceName = QStringLiteral("bench");
    target.ip = QStringLiteral("127.0.0.1");
    target.user = QString::fromLatin1(kUser);
    target.password = QString::fromLatin1(kPassword);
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
    // Reference-counted, so the station's own initialisation is unaffected.
    curl_global_init(CURL_GLOBAL_ALL);
    // Stops and joins the heartbeat thread before the application goes.
    struct ServerRelease
    {
        ~ServerRelease() { DeviceServer::release(); }
    } serverRelease;

    if (!login(options.port)) {
        std::fprintf(stderr, "bench_command_channel: login to 127.0.0.1:%d failed\n", options.port);
        return 1;
    }
    // The heartbeat's own keep-alives would land in the measured requests.
    // Its start was queued before this stop, so once the stop is handled no
    // tick follows; a short pause lets a tick already in flight end.
    DeviceServer::instance()->stop_heart();
    QThread::msleep(200);
    QCoreApplication::processEvents(); // release the login's finished thread

    const QJsonObject body{{QStringLiteral("Type"), 0},
                           {QStringLiteral("Dev"), 1},
                           {QStringLiteral("Ch"), 1},
                           {QStringLiteral("Data"), QJsonObject()}};
    // The camera checks the tokens strictly; the floor sends the session's own.
    const FloorRequest floorRequest = makeFloorRequest(options.port, DeviceServer::instance()->session_hash());
    const auto station = [&body] { return stationOnce(body); };
    const auto floor = [&floorRequest] { return floorOnce(floorRequest); };

    Side stationSide;
    Side floorSide;
    measure(stationSide, options.warmup, false, station);
    measure(floorSide, options.warmup, false, floor);
    stationSide.latenciesMs.reserve(size_t(options.requests));
    floorSide.latenciesMs.reserve(size_t(options.requests));

    // Blocks alternate, and which side goes first alternates too, so a drift
    // in machine conditions weighs on both alike.
    int done = 0;
    for (int round = 0; done < options.requests; ++round) {
        const int count = std::min(options.block, options.requests - done);
        if (round % 2 == 0) {
            measure(stationSide, count, true, station);
            measure(floorSide, count, true, floor);
        } else {
            measure(floorSide, count, true, floor);
            measure(stationSide, count, true, station);
        }
        done += count;
    }

    const double stationMedian = percentile(stationSide.latenciesMs, 0.5);
    const double floorMedian = percentile(floorSide.latenciesMs, 0.5);
    std::printf("{\"requests\":%d,\"station_median_ms\":%.4f,\"station_p90_ms\":%.4f,\"station_rps\":%.1f,"
                "\"floor_median_ms\":%.4f,\"floor_p90_ms\":%.4f,\"floor_rps\":%.1f,\"ratio_median\":%.3f}\n",
                options.requests, stationMedian, percentile(stationSide.latenciesMs, 0.9),
                requestsPerSecond(stationSide.latenciesMs), floorMedian, percentile(floorSide.latenciesMs, 0.9),
                requestsPerSecond(floorSide.latenciesMs), floorMedian > 0.0 ? stationMedian / floorMedian : 0.0);
    std::fflush(stdout);

    if (stationSide.failures > 0 || floorSide.failures > 0) {
        std::fprintf(stderr, "bench_command_channel: %d station and %d floor requests failed\n", stationSide.failures,
                     floorSide.failures);
        return 1;
    }
    return 0;
}
