/*
 * Runs the "export" subcommand. It checks the options, logs into one camera, and asks ConfigExport
 * for either a configuration archive in a folder or an update file. It then waits for the single
 * result signal. That result is recorded in the store and printed as a JSON line. The exit code is
 * 2 for a bad command line or a failed login, 1 for a failed or unanswered export, and 0 for
 * success.
 */
#include "cliexport.h"

#include "clijson.h"
#include "clisession.h"
#include "clistation.h"
#include "clistore.h"
#include "configexport.h"
#include "deviceserver.h"
#include "stationwait.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <cstdio>

namespace {
int usage_error(const QString& error)
{
    fprintf(stderr, "linestation-cli export: %s\n", qPrintable(error));
    // Exit code 2 marks a usage error, the same code a failed login returns.
    return 2;
}
} // namespace

int CliExport::run(const QStringList& args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("port"), QStringLiteral("HTTP port."), QStringLiteral("P"), QStringLiteral("80")});
    parser.addOption({QStringLiteral("user"), QStringLiteral("Digest user."), QStringLiteral("U")});
    parser.addOption({QStringLiteral("password"), QStringLiteral("Digest password."), QStringLiteral("W")});
    parser.addOption(
        {QStringLiteral("tgz"), QStringLiteral("Save the camera's archive into this folder."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("update"), QStringLiteral("Write an update file here."), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("language"), QStringLiteral("Language of the texts."), QStringLiteral("CODE"),
                      QStringLiteral("en-us")});
    CliStore::add_options(&parser);
    if (!parser.parse(args))
        return usage_error(parser.errorText());
    // Exactly one of the two targets must be given; both together or neither is rejected.
    if (parser.isSet(QStringLiteral("tgz")) == parser.isSet(QStringLiteral("update")))
        return usage_error(QStringLiteral("takes either --tgz DIR or --update FILE"));
    // The only positional argument is the camera's IP.
    if (parser.positionalArguments().size() != 1)
        return usage_error(QStringLiteral("needs IP"));
    LoginTarget target;
    QString error;
    if (!CliSession::parse_target(parser.positionalArguments(), parser.value(QStringLiteral("port")),
                                  parser.value(QStringLiteral("user")), parser.value(QStringLiteral("password")),
                                  parser.isSet(QStringLiteral("user")), &target, &error))
        return usage_error(error);
    const bool archive = parser.isSet(QStringLiteral("tgz"));
    const QString folder = parser.value(QStringLiteral("tgz"));
    // Only the archive folder is checked here; the update file's folder is not.
    if (archive && !QFileInfo(folder).isDir())
        return usage_error(QStringLiteral("no such folder: %1").arg(folder));

    CliStation::load_language(parser.value(QStringLiteral("language")));

    QJsonObject reply;
    const int status = CliSession::login(target, &reply);
    // A transport failure reports its status as the result too. Otherwise the camera's "Result"
    // counts, with 0 when the field is absent.
    const int result = status == 0 ? reply.value(QStringLiteral("Result")).toInt(0) : status;
    CliJson::printLine(QJsonObject{{QStringLiteral("command"), QStringLiteral("login")},
                                   {QStringLiteral("status"), status},
                                   {QStringLiteral("result"), result}});
    if (status != 0 || result != 0) {
        // The device server is released on every path out after login.
        DeviceServer::release();
        return 2;
    }
    // Empty when the reply lacks the field; it still names the archive and the stored record.
    const QString serial =
        reply.value(QStringLiteral("Data")).toObject().value(QStringLiteral("SerialNumber")).toString();
    const QString path = archive ? ConfigExport::archive_path(QDir(folder).absolutePath(), serial)
                                 : QFileInfo(parser.value(QStringLiteral("update"))).absoluteFilePath();

    ConfigExport exporter;
    StationWait wait;
    bool done = false;
    bool ok = false;
    // The lambda captures locals by reference. That holds because the loop below keeps this frame
    // alive until the signal arrives or the wait gives up.
    QObject::connect(&exporter, &ConfigExport::sig_export_result,
                     [&](bool success, int type, int stage, const QString& written) {
                         done = true;
                         ok = success;
                         const ResultLine line = ConfigExport::result_line(success, type, written);
                         {
                             // The export is a result of the camera's: committed before it is printed.
                             CliStore store;
                             store.set_printing(false);
                             // Opens the store from the same parsed options that
                             // CliStore::add_options registered.
                             store.open(parser);
                             TestRecord record;
                             record.time = QDateTime::currentDateTime();
                             record.serialNumber = serial;
                             record.item = line.item;
                             record.verdict = line.verdict;
                             record.value = line.value;
                             record.text = line.text;
                             store.record(record, PUBLIC_SearchDeviceInfo());
                         }
                         CliJson::printLine(QJsonObject{{QStringLiteral("command"), QStringLiteral("export")},
                                                        {QStringLiteral("ok"), success},
                                                        {QStringLiteral("type"), type},
                                                        {QStringLiteral("stage"), stage},
                                                        {QStringLiteral("path"), written},
                                                        {QStringLiteral("text"), line.text}});
                         // Ends the current one-second wait early, and done then stops the loop.
                         wait.quit();
                     });
    exporter.export_config(archive ? ConfigExport::DeviceConfig : ConfigExport::UpdateFile, path, serial);
    // The camera's answer, then the download's own 10 s bound.
    for (int round = 0; round < 30 && !done; ++round)
        wait.wait(1000);
    DeviceServer::release();
    // Without a signal, ok stays false, so a "no answer" line is printed and the exit code is 1.
    if (!done)
        CliJson::printLine(QJsonObject{{QStringLiteral("command"), QStringLiteral("export")},
                                       {QStringLiteral("ok"), false},
                                       {QStringLiteral("error"), QStringLiteral("no answer")}});
    return ok ? 0 : 1;
}
