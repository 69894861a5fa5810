// From a PTZ button's press event in the window to the camera's receipt of
// the move: the window (offscreen) logs in to simulated camera 0, then presses
// and releases a direction button PRESSES times; the camera's request log
// says when each move arrived. Prints one JSON line with the latencies.
// Run inside the namespace harness (run-ptz-bench.sh), which sets CAMSIM_LOG.
#include "deviceserver.h"
#include "linestation.h"
#include "public_translate.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {
// Product-test moves ("Ptz") of camera 0 in the log, with their arrival times.
QVector<qint64> moveArrivals()
{
    // The whole log is read again on every call, so the list grows as the camera logs more moves.
    // A log that cannot be opened gives an empty list, which the caller's wait then treats as no
    // move having arrived yet.
    QVector<qint64> arrivals;
    QFile file(qEnvironmentVariable("CAMSIM_LOG"));
    if (!file.open(QIODevice::ReadOnly))
        return arrivals;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Each log line is parsed as its own JSON object. A blank or broken line gives an empty
        // object, whose camera reads as -1, so it is skipped.
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value(QStringLiteral("camera")).toInt(-1) != 0 ||
            entry.value(QStringLiteral("digest")).toString() != QLatin1String("ok"))
            continue;
        // The request body is JSON carried inside a string field. Its Data object holds the test
        // type and the test's parameters.
        const QJsonObject data = QJsonDocument::fromJson(entry.value(QStringLiteral("body")).toString().toUtf8())
                                     .object()
                                     .value(QStringLiteral("Data"))
                                     .toObject();
        if (data.value(QStringLiteral("TestType")).toString() != QLatin1String("Ptz"))
            continue;
        // Moves only: the release sends the stop (command 0).
        if (data.value(QStringLiteral("TestPara")).toObject().value(QStringLiteral("Cmd")).toInt() == 0)
            continue;
        // The log's ISO time with milliseconds becomes epoch milliseconds, so it can be subtracted
        // from the press time taken with QDateTime::currentMSecsSinceEpoch().
        arrivals.append(QDateTime::fromString(entry.value(QStringLiteral("t")).toString(), Qt::ISODateWithMs)
                            .toMSecsSinceEpoch());
    }
    return arrivals;
}

// Polls the condition every 2 ms. QTest::qWait keeps the event loop running meanwhile, so replies,
// timers and repaints go on. Returns false once more than ms milliseconds pass without the
// condition holding, and true as soon as it holds.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(2);
    }
    return true;
}

// Nearest rank, rounded. With 100 values and p = 0.95: 0.95 * 99 + 0.5 = 94.55, so index 94, the
// 95th smallest. An empty list returns -1 before the index is used. Sorting the by-value copy
// leaves the caller's order alone.
double percentile(QVector<qint64> values, double p)
{
    std::sort(values.begin(), values.end());
    const int index = std::min(int(values.size()) - 1, int(p * double(values.size() - 1) + 0.5));
    return values.isEmpty() ? -1.0 : double(values.at(index));
}

int fail(const char* what)
{
    fprintf(stderr, "bench_ptz_latency: %s\n", what);
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption presses(QStringLiteral("presses"), QStringLiteral("Presses to time."),
                                     QStringLiteral("N"), QStringLiteral("100"));
    parser.addOption(presses);
    parser.addHelpOption();
    parser.process(app);
    // A missing or non-numeric value converts to 0 and is raised to 1; anything above 1000 is cut
    // to 1000.
    const int count = std::clamp(parser.value(presses).toInt(), 1, 1000);

    if (!qEnvironmentVariableIsSet("CAMSIM_LOG"))
        return fail("CAMSIM_LOG is not set: run it through run-ptz-bench.sh");
    QTemporaryDir dir;
    if (!dir.isValid())
        return fail("no temporary folder");
    // Relative paths used by the window resolve inside the temporary folder, which is removed when
    // dir goes out of scope.
    QDir::setCurrent(dir.path());
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    if (!catalogue.open(QIODevice::ReadOnly))
        return fail("no language catalogue");
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();

    auto* window = new LineStation;
    window->show();
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("tableWidget_searchdevice"));
    auto* search = window->findChild<QPushButton*>(QStringLiteral("btn_searchdevice"));
    auto* up = window->findChild<QPushButton*>(QStringLiteral("btn_up"));
    if (!table || !search || !up)
        return fail("window without its table, search or up button");
    QTest::mouseClick(search, Qt::LeftButton);
    // The search is done once a row is listed and the search button is enabled again.
    if (!waitFor([&] { return table->rowCount() >= 1 && search->isEnabled(); }, 10000))
        return fail("no camera found");
    // A click on the first row's first cell selects it, and the double-click on the same point
    // starts the login that the next wait checks for.
    const QPoint center = table->visualRect(table->model()->index(0, 0)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, center);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, center);
    if (!waitFor([&] { return window->manual_testing(); }, 15000))
        return fail("login did not reach manual testing");

    QVector<qint64> latencies;
    for (int i = 0; i < count; ++i) {
        // The count before the press is the index this press's move will take. For example, if 3
        // moves are logged, the new one is at index 3.
        const int before = moveArrivals().size();
        // Stamped just before the press event, so the latency includes the window's handling of
        // the press and release.
        const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
        QTest::mousePress(up, Qt::LeftButton);
        QTest::mouseRelease(up, Qt::LeftButton);
        if (!waitFor([&] { return moveArrivals().size() > before; }, 5000))
            return fail("a move never reached the camera");
        latencies.append(moveArrivals().at(before) - pressed);
        // The stop goes out once the move is answered; let it, before the next press.
        QTest::qWait(30);
    }
    delete window;
    DeviceServer::release();

    // Never empty here: count is at least 1, and every loop pass either appends a latency or
    // returns.
    const qint64 worst = *std::max_element(latencies.begin(), latencies.end());
    printf("{\"presses\": %d, \"median_ms\": %.0f, \"p95_ms\": %.0f, \"max_ms\": %lld, \"goal_ms\": 30}\n", count,
           percentile(latencies, 0.5), percentile(latencies, 0.95), static_cast<long long>(worst));
    return 0;
}
