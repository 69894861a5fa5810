/*
 * Runs the batch pipeline from a shell. The options are checked and turned into UpgradePipeline
 * options and a test selection, then a PipelineStation runs inside a local event loop until the
 * time limit or the device count ends it. While it runs, result lines and device changes are
 * printed as JSON lines through CliStore, which also keeps the verdicts. At the end the store is
 * committed and a summary line decides the exit status. The station and store live in an inner
 * scope, so they are destroyed before DeviceServer::release is called.
 */
#include "clipipeline.h"

#include "clijson.h"
#include "clistation.h"
#include "clistore.h"
#include "deviceserver.h"
#include "pipelinestation.h"
#include "public_hostprobes.h"
#include "testitems.h"

#ifdef LS_CLI_LABEL
#include "public_labelprint.h"
#endif

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

namespace {
int usage_error(const QString& error)
{
    fprintf(stderr, "linestation-cli: %s\n", qPrintable(error));
    return 2;
}

QJsonObject device_object(const PipelineStation::DeviceSummary& device)
{
    return QJsonObject{{QStringLiteral("serialNumber"), device.serialNo},
                       {QStringLiteral("row"), device.row},
                       {QStringLiteral("status"), device.status},
                       {QStringLiteral("text"), device.text},
                       {QStringLiteral("ip"), device.ip}};
}

// A camera passes only when it is ready, its tests ran and none failed; a camera still waiting for
// its tests does not pass.
bool passed(const PipelineStation::DeviceSummary& device)
{
    return device.ready && device.tested && !device.failed;
}

QJsonObject summary_object(const PipelineStation::DeviceSummary& device)
{
    QJsonObject object = device_object(device);
    object.insert(QStringLiteral("firmwareResult"), device.firmwareResult);
    object.insert(QStringLiteral("configResult"), device.configResult);
    object.insert(QStringLiteral("ready"), device.ready);
    object.insert(QStringLiteral("tested"), device.tested);
    object.insert(QStringLiteral("passed"), passed(device));
    QJsonArray verdicts;
    // Each verdict entry carries only item, verdict, value and text, because the camera's identity
    // is already on the enclosing object.
    for (const TestRecord& record : device.records) {
        verdicts.append(QJsonObject{{QStringLiteral("item"), record.item},
                                    {QStringLiteral("verdict"), record.verdict},
                                    {QStringLiteral("value"), record.value},
                                    {QStringLiteral("text"), record.text}});
    }
    object.insert(QStringLiteral("verdicts"), verdicts);
    return object;
}
} // namespace

int CliPipeline::run(const QStringList& args)
{
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("firmware"), QStringLiteral("Upload this firmware to every camera."), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("config"),
                      QStringLiteral("Upload this configuration package to every camera whose serial number begins "
                                     "with the package name's first 4 characters."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("lock"), QStringLiteral("Send the configuration package locked.")});
    parser.addOption(
        {QStringLiteral("items"), QStringLiteral("Automatic test items, comma-separated."), QStringLiteral("LIST")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Stop after this many seconds."), QStringLiteral("N"),
                      QStringLiteral("600")});
    parser.addOption({QStringLiteral("devices"),
                      QStringLiteral("Stop once this many cameras are done (tested, or failed their upgrade)."),
                      QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("yes"), QStringLiteral("Answer every confirmation with yes.")});
    parser.addOption({QStringLiteral("language"), QStringLiteral("Language of the lines."), QStringLiteral("CODE"),
                      QStringLiteral("en-us")});
    CliStore::add_options(&parser);
    if (!parser.parse(args))
        return usage_error(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usage_error(QStringLiteral("pipeline takes no arguments"));
    bool ok = false;
    const int seconds = parser.value(QStringLiteral("seconds")).toInt(&ok);
    // The upper bound is one day in seconds, which also keeps seconds * 1000 for the timer inside
    // int range.
    if (!ok || seconds < 1 || seconds > 86400)
        return usage_error(QStringLiteral("--seconds takes 1 to 86400"));
    const int devices = parser.value(QStringLiteral("devices")).toInt(&ok);
    // 0, the default, means no device limit, so the loop then ends only on the timer.
    if (!ok || devices < 0)
        return usage_error(QStringLiteral("--devices takes a number"));
    UpgradePipeline::Options options;
    // Both files are checked before anything starts, so a wrong path fails with exit 2 instead of
    // partway through a run.
    for (const char* name : {"firmware", "config"}) {
        const QString path = parser.value(QString::fromLatin1(name));
        if (parser.isSet(QString::fromLatin1(name)) && !QFileInfo(path).isFile())
            return usage_error(QStringLiteral("no such file: %1").arg(path));
    }
    options.firmware = parser.isSet(QStringLiteral("firmware"));
    // The paths are made absolute even when the option is absent; the bool flags beside them
    // record whether the option was given.
    options.firmwarePath = QFileInfo(parser.value(QStringLiteral("firmware"))).absoluteFilePath();
    options.configPackage = parser.isSet(QStringLiteral("config"));
    options.configPackagePath = QFileInfo(parser.value(QStringLiteral("config"))).absoluteFilePath();
    options.lockConfig = parser.isSet(QStringLiteral("lock"));
    QString error;
    const AutoTestRun::Selection selection =
        CliStation::selection_from_items(parser.value(QStringLiteral("items")), &error);
    if (!error.isEmpty())
        return usage_error(error);
    CliStation::load_language(parser.value(QStringLiteral("language")));
    const bool yes = parser.isSet(QStringLiteral("yes"));

    // The upgrade steps run on the pool, ten at a time as in the window.
    QThreadPool::globalInstance()->setMaxThreadCount(10);
    int result = 1;
    {
        PipelineStation station;
        station.set_options(options);
        station.set_selection(selection);
        TestItems* items = station.items();
        items->set_wifi_probe([](const QByteArray& ssid) { return getwifiSignal(ssid); });
#ifdef LS_CLI_LABEL
        items->set_label_printer([](const QString& sn, const QString& qr, const QString& iccid, const QString& mac) {
            return print_label(sn, qr, iccid, mac);
        });
#endif
        // Every question is printed as a JSON line together with the fixed answer, and that answer
        // is returned. With --yes every confirmation is accepted; without it every one is refused.
        items->set_confirm_hook([yes](TestItems::Question, const QString& text) {
            CliJson::printLine(QJsonObject{{QStringLiteral("question"), text}, {QStringLiteral("answer"), yes}});
            return yes;
        });

        // Connected first: a verdict's line is printed once its record is committed.
        CliStore store;
        store.open(parser);
        store.set_record_event(QStringLiteral("record"));
        store.watch(station.turn());
        store.watch(&station);
        QEventLoop loop;
        QObject::connect(&station, &PipelineStation::sig_result_line, [&store](const ResultLine& line) {
            QJsonObject object{{QStringLiteral("event"), QStringLiteral("line")},
                               {QStringLiteral("text"), line.text},
                               {QStringLiteral("color"), ResultLine::color_name(line.color)}};
            if (!line.item.isEmpty())
                object.insert(QStringLiteral("item"), line.item);
            store.print_line(object, !line.verdict.isEmpty());
        });
        QObject::connect(&station, &PipelineStation::sig_device_changed,
                         [&](const PipelineStation::DeviceSummary& device) {
                             QJsonObject object = device_object(device);
                             object.insert(QStringLiteral("event"), QStringLiteral("device"));
                             store.print_line(object, false);
                             // With a device limit, each device change recounts the summaries
                             // marked done; e.g. --devices 3 quits the loop as soon as three of
                             // them report done.
                             if (devices > 0) {
                                 int done = 0;
                                 for (const PipelineStation::DeviceSummary& each : station.summary())
                                     done += each.done ? 1 : 0;
                                 if (done >= devices)
                                     loop.quit();
                             }
                         });
        // The loop is the timer's context, so the timer cannot call into a loop that is gone. It
        // ends the run after the given number of seconds, 600 by default.
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        // The connections and the timer are set up before start so that no early signal is missed.
        station.start();
        loop.exec();
        // stop runs after the loop whichever way the loop ended, and before the store is committed
        // and the summary is read.
        station.stop();

        // The store is committed once, after the station has stopped, so verdicts from the last
        // moments of the run are included.
        store.commit();
        const QList<PipelineStation::DeviceSummary> summary = station.summary();
        QJsonArray list;
        // An empty summary counts as a failure: with no camera seen, passed is false and the exit
        // status is 1.
        bool all = !summary.isEmpty();
        for (const PipelineStation::DeviceSummary& device : summary) {
            list.append(summary_object(device));
            all = all && passed(device);
        }
        CliJson::printLine(QJsonObject{{QStringLiteral("event"), QStringLiteral("summary")},
                                       {QStringLiteral("devices"), list},
                                       {QStringLiteral("passed"), all}});
        result = all ? 0 : 1;
    }
    // This is called after the inner scope has closed, so the station and the store are already
    // destroyed.
    DeviceServer::release();
    return result;
}
