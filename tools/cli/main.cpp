/*
 * Entry point of linestation-cli. main() handles --version, the label and OSD commands on the raw
 * argv, then an optional leading --verbose, and hands the first remaining argument to a run_
 * function here or to another Cli class. Each run_ function builds its own QCommandLineParser,
 * checks the options, and on a mistake prints the usage to standard error and returns 2. Otherwise
 * it prints JSON lines on standard output. Commands that talk to a camera log in through
 * CliSession and read session tokens from the DeviceServer singleton. Once the argument checks
 * pass, they call DeviceServer::release() before returning.
 */
#include "cliexport.h"
#include "clijson.h"
#include "clipipeline.h"
#include "clisearch.h"
#include "clisession.h"
#include "clistation.h"
#ifdef LS_CLI_LABEL
#include "clilabel.h"
#endif
#ifdef LS_CLI_MEDIA
#include "clivideo.h"
#endif
#ifdef LS_CLI_RECORDS
#include "clirecords.h"
#endif
#ifdef LS_CLI_OSD
#include "cliosd.h"
#endif
#include "apppaths.h"
#include "deviceserver.h"
#include "public_searchdeviceinfo.h"
#include "public_socket.h"
#include "version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {
// Set by a leading --verbose in main() and read only by cli_message_handler.
bool gVerbose = false;

// Diagnostics go to standard error and only on request: standard output
// carries the JSON lines.
void cli_message_handler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Debug messages are dropped unless --verbose was given; warnings and worse always reach
    // standard error.
    if (gVerbose || type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

// Writes the error, if any, and the full help to standard error, keeping standard output for JSON,
// and returns the usage exit code 2; the help command ignores that code and exits 0.
int usage(const QString& error = QString())
{
    if (!error.isEmpty())
        fprintf(stderr, "linestation-cli: %s\n", qPrintable(error));
    fprintf(stderr, "usage: linestation-cli [--version] [--verbose] COMMAND ...\n"
                    "  search [--seconds N] [--all]\n"
                    "      run one discovery (requests from every adapter every 3 s) and print one JSON\n"
                    "      object per device, once per serial number\n"
                    "  login IP [--port P] [--user U --password W]\n"
                    "      log in (no user: the default credentials) and print the reply and tokens\n"
                    "  send IP ENDPOINT --type T --ch C [--dev D] --data JSON [login options]\n"
                    "      log in, send one command with the session tokens, print status and reply\n"
                    "  test IP TESTTYPE [--para JSON] [login options]\n"
                    "      log in and run one product test (frmProductTest)\n"
                    "  upload IP FILE --kind 0|1 [--lock] [login options]\n"
                    "      log in, free memory (firmware), upload, follow the progress (firmware), reboot\n"
                    "  keepalive IP --seconds N [login options]\n"
                    "      log in and keep the session alive, printing each keep-alive; exit 2 when the\n"
                    "      camera went offline\n"
                    "  video (IP [--channel 1|2] [login options] | --url RTSP-URL [--user U --password W])\n"
                    "        [--seconds N]\n"
                    "      play one live stream without a window (decode only) and print the time to the first\n"
                    "      picture, pictures and decode errors; exit 0 when a picture was decoded\n"
                    "  modifyip SERIAL NEWIP [--mask M] [--gateway G] [--seconds N]\n"
                    "      find the camera by discovery and give it a new address; exit 0 when it answers\n"
                    "      from the new address within 8 s\n"
                    "  autotest IP (--items LIST | --config FILE) [--csv FILE] [--yes] [--mac MAC] [login options]\n"
                    "      log in and run the automatic test; one JSON object per result line; exit 0 when\n"
                    "      every verdict passed, 1 when one failed, 2 when the login failed\n"
                    "  export IP (--tgz DIR | --update FILE) [login options]\n"
                    "      log in and save the camera's configuration: its archive into DIR (named\n"
                    "      PREFIX_SECONDS_1.tgz), or an update file that other cameras take as firmware\n"
                    "  pipeline [--firmware F] [--config P] [--lock] [--items LIST] [--yes] [--seconds N]\n"
                    "           [--devices N]\n"
                    "      run the batch pipeline on every camera that appears: new address, firmware,\n"
                    "      configuration package, reboot, then the automatic test one camera at a time;\n"
                    "      one JSON object per status change, a summary at the end; exit 0 when every\n"
                    "      camera reached ready and passed\n"
                    "  label --sn SN --qr TEXT [--iccid ICCID] [--mac MAC] [--config FILE]\n"
                    "        [--pdf OUT | --tspl OUT | --pplb OUT]\n"
                    "      print one label row as the station's label.ini lays it out; exit status: the print result\n"
                    "  osd --text T --size N [--multiline] --pbm OUT\n"
                    "      render an overlay text into the dot matrix a camera receives, write it as a PBM\n"
                    "      picture and print its size; exit 1 when nothing was drawn\n"
                    "  records query [--serial SN] [--item ITEM] [--station S] [--since T] [--until T] [--db URL]\n"
                    "      print the line records that match, one JSON object each, oldest first\n"
                    "  records report [--since T] [--until T] --html OUT [--language CODE] [--db URL]\n"
                    "      write the period's report page (default: today; its texts in CODE, default\n"
                    "      en-us) and print its summary\n"
                    "  records export (--csv OUT | --json OUT) [query filters] [--db URL]\n"
                    "      write the matching records as CSV or a JSON array\n"
                    "      T: a date (2026-12-13; --until: its end) or date-time (2026-12-13T08:00:00Z,\n"
                    "      without Z or offset local time); URL: a SQLite file or postgresql://user:pw@host:port/db,\n"
                    "      default the station's own; exit 1 on a database error, 2 on a usage error\n"
                    "Output is one JSON object a line; exit status 0 means success.\n");
    return 2;
}

void add_login_options(QCommandLineParser& parser)
{
    // The port defaults to 80, while user and password have no default; read_target passes
    // separately whether --user was given, so an empty --user is told apart from none.
    parser.addOption({QStringLiteral("port"), QStringLiteral("HTTP port."), QStringLiteral("P"), QStringLiteral("80")});
    parser.addOption({QStringLiteral("user"), QStringLiteral("Digest user."), QStringLiteral("U")});
    parser.addOption({QStringLiteral("password"), QStringLiteral("Digest password."), QStringLiteral("W")});
}

bool read_target(const QCommandLineParser& parser, LoginTarget* target, QString* error)
{
    // The positional arguments, the first of which is the camera address, go to
    // CliSession::parse_target with the login options; it fills *target or *error.
    return CliSession::parse_target(parser.positionalArguments(), parser.value(QStringLiteral("port")),
                                    parser.value(QStringLiteral("user")), parser.value(QStringLiteral("password")),
                                    parser.isSet(QStringLiteral("user")), target, error);
}

// Parses a command that talks to one camera: its options, the login target and
// the number of positional arguments. On a mistake prints the usage and
// leaves the exit code in *code.
bool parse_camera_command(QCommandLineParser& parser, const QStringList& args, int positionals, const QString& shape,
                          LoginTarget* target, int* code)
{
    QString error;
    // A parse error comes first; the positional count is checked only when the target was read, so
    // a bad target reports its own error instead of the shape message.
    if (!parser.parse(args))
        error = parser.errorText();
    else if (read_target(parser, target, &error) && parser.positionalArguments().size() != positionals)
        error = shape;
    if (error.isEmpty())
        return true;
    *code = usage(error);
    return false;
}

QJsonObject tokens()
{
    // The hashes of the session that the last login opened on the DeviceServer singleton.
    const PUBLIC_SessionHash hash = DeviceServer::instance()->session_hash();
    return QJsonObject{{QStringLiteral("sHash"), hash.sHash},
                       {QStringLiteral("cHash"), hash.cHash},
                       {QStringLiteral("xHash"), hash.xHash}};
}

// Logs in and prints the outcome; true when the camera accepted the login.
bool print_login(const LoginTarget& target)
{
    QJsonObject reply;
    const int status = CliSession::login(target, &reply);
    // A failed exchange (nonzero status) is reported as the result too; otherwise the result is
    // the reply's Result field, 0 when it is absent. Example: status 0 with Result 3 prints result
    // 3 and tokens, and returns false.
    const int result = status == 0 ? reply.value(QStringLiteral("Result")).toInt(0) : status;
    QJsonObject line{{QStringLiteral("command"), QStringLiteral("login")},
                     {QStringLiteral("status"), status},
                     {QStringLiteral("result"), result},
                     {QStringLiteral("reply"), reply}};
    if (status == 0)
        line.insert(QStringLiteral("tokens"), tokens());
    CliJson::printLine(line);
    return status == 0 && result == 0;
}

int run_login(const QStringList& args)
{
    QCommandLineParser parser;
    add_login_options(parser);
    LoginTarget target;
    int code = 2;
    if (!parse_camera_command(parser, args, 1, QStringLiteral("login needs IP"), &target, &code))
        return code;
    // Exit 1 for any failed or refused login; the 2 set above is kept only for usage mistakes.
    code = print_login(target) ? 0 : 1;
    DeviceServer::release();
    return code;
}

int run_send(const QStringList& args)
{
    QCommandLineParser parser;
    add_login_options(parser);
    parser.addOption({QStringLiteral("type"), QStringLiteral("\"Type\"."), QStringLiteral("T")});
    parser.addOption({QStringLiteral("ch"), QStringLiteral("\"Ch\"."), QStringLiteral("C")});
    parser.addOption({QStringLiteral("dev"), QStringLiteral("\"Dev\"."), QStringLiteral("D")});
    parser.addOption({QStringLiteral("data"), QStringLiteral("\"Data\", a JSON object."), QStringLiteral("JSON"),
                      QStringLiteral("{}")});
    LoginTarget target;
    int code = 2;
    if (!parse_camera_command(parser, args, 2, QStringLiteral("send needs IP and ENDPOINT"), &target, &code))
        return code;
    bool typeOk = false;
    bool chOk = false;
    const int type = parser.value(QStringLiteral("type")).toInt(&typeOk);
    const int channel = parser.value(QStringLiteral("ch")).toInt(&chOk);
    // Both are required: an absent option gives an empty value, which fails toInt.
    if (!typeOk || !chOk)
        return usage(QStringLiteral("--type and --ch take whole numbers"));
    // A malformed value or a non-object is rejected; the default {} becomes an empty Data object.
    const QJsonDocument data = QJsonDocument::fromJson(parser.value(QStringLiteral("data")).toUtf8());
    if (!data.isObject())
        return usage(QStringLiteral("--data takes a JSON object"));
    QJsonObject body{
        {QStringLiteral("Type"), type}, {QStringLiteral("Ch"), channel}, {QStringLiteral("Data"), data.object()}};
    // Dev goes into the body only when given, while Type, Ch and Data are always sent.
    if (parser.isSet(QStringLiteral("dev"))) {
        bool devOk = false;
        const int dev = parser.value(QStringLiteral("dev")).toInt(&devOk);
        if (!devOk)
            return usage(QStringLiteral("--dev takes a whole number"));
        body.insert(QStringLiteral("Dev"), dev);
    }

    // Stays the exit code when the login fails, and then no command is sent.
    code = 1;
    if (print_login(target)) {
        QJsonObject reply;
        // The second positional argument is the endpoint; the tokens in the printed line are read
        // after the send.
        const int status = CliSession::send(parser.positionalArguments().at(1), body, &reply);
        CliJson::printLine(QJsonObject{{QStringLiteral("command"), QStringLiteral("send")},
                                       {QStringLiteral("status"), status},
                                       {QStringLiteral("reply"), reply},
                                       {QStringLiteral("tokens"), tokens()}});
        code = status == 0 ? 0 : 1;
    }
    DeviceServer::release();
    return code;
}

int run_search(QCoreApplication& app, const QStringList& args)
{
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("seconds"), QStringLiteral("Length of the search."), QStringLiteral("N"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("all"), QStringLiteral("Also print devices that are not IP cameras.")});
    if (!parser.parse(args))
        return usage(parser.errorText());
    bool ok = false;
    const int seconds = parser.value(QStringLiteral("seconds")).toInt(&ok);
    // Accepts 1 to 3600, checked before any discovery starts.
    if (!ok || seconds < 1 || seconds > 3600)
        return usage(QStringLiteral("--seconds takes a whole number from 1 to 3600"));

    CliSearch search(seconds, parser.isSet(QStringLiteral("all")));
    search.start();
    // Returns when the event loop is told to quit; its code is not used, so search always exits 0.
    app.exec();
    DeviceServer::release();
    return 0;
}
int run_test(const QStringList& args)
{
    QCommandLineParser parser;
    add_login_options(parser);
    parser.addOption({QStringLiteral("para"), QStringLiteral("\"TestPara\", a JSON object."), QStringLiteral("JSON"),
                      QStringLiteral("{}")});
    LoginTarget target;
    int code = 2;
    if (!parse_camera_command(parser, args, 2, QStringLiteral("test needs IP and TESTTYPE"), &target, &code))
        return code;
    const QJsonDocument para = QJsonDocument::fromJson(parser.value(QStringLiteral("para")).toUtf8());
    if (!para.isObject())
        return usage(QStringLiteral("--para takes a JSON object"));
    // Always Type 1 on channel 1, sent to frmProductTest; the second positional argument becomes
    // TestType and --para becomes TestPara.
    const QJsonObject body{
        {QStringLiteral("Type"), 1},
        {QStringLiteral("Ch"), 1},
        {QStringLiteral("Data"), QJsonObject{{QStringLiteral("TestType"), parser.positionalArguments().at(1)},
                                             {QStringLiteral("TestPara"), para.object()}}}};
    code = 1;
    if (print_login(target)) {
        QJsonObject reply;
        const int status = CliSession::send(QStringLiteral("frmProductTest"), body, &reply);
        CliJson::printLine(QJsonObject{{QStringLiteral("command"), QStringLiteral("test")},
                                       {QStringLiteral("status"), status},
                                       {QStringLiteral("reply"), reply}});
        code = status == 0 ? 0 : 1;
    }
    DeviceServer::release();
    return code;
}

void print_step(const QString& step, bool ok)
{
    CliJson::printLine(QJsonObject{{QStringLiteral("step"), step}, {QStringLiteral("ok"), ok}});
}

int run_upload(const QStringList& args)
{
    QCommandLineParser parser;
    add_login_options(parser);
    parser.addOption(
        {QStringLiteral("kind"), QStringLiteral("0 firmware, 1 configuration package."), QStringLiteral("K")});
    parser.addOption({QStringLiteral("lock"), QStringLiteral("Send the configuration as locked.")});
    LoginTarget target;
    int code = 2;
    if (!parse_camera_command(parser, args, 2, QStringLiteral("upload needs IP and FILE"), &target, &code))
        return code;
    bool kindOk = false;
    const int kind = parser.value(QStringLiteral("kind")).toInt(&kindOk);
    // A missing --kind gives an empty value and fails toInt like any value other than 0 or 1.
    if (!kindOk || (kind != 0 && kind != 1))
        return usage(QStringLiteral("--kind takes 0 or 1"));
    const QString file = parser.positionalArguments().at(1);
    // kind is 0 or 1 here, so this holds only for 0.
    const bool firmware = kind != 1;

    code = 1;
    DeviceServer* server = DeviceServer::instance();
    if (print_login(target)) {
        server->stop_heart(); // the camera is busy with the package from now on
        // Each step runs only when every earlier one succeeded and prints one {step, ok} line, so
        // the first failure ends the chain. Firmware goes free, upload, progress lines, applied,
        // reboot; a configuration package goes upload, reboot.
        bool ok = true;
        if (firmware) {
            ok = server->sys_update_free();
            print_step(QStringLiteral("free"), ok);
        }
        if (ok) {
            // --lock is sent as 1 or 0 for both kinds.
            ok = server->upload_file(file, kind, parser.isSet(QStringLiteral("lock")) ? 1 : 0);
            print_step(QStringLiteral("upload"), ok);
        }
        if (ok && firmware) {
            // Each progress value the server reports becomes a JSON line of its own before the
            // final applied step.
            ok = server->wait_upgrade_progress([](int progress) {
                CliJson::printLine(QJsonObject{{QStringLiteral("step"), QStringLiteral("progress")},
                                               {QStringLiteral("progress"), progress}});
            });
            print_step(QStringLiteral("applied"), ok);
        }
        if (ok) {
            ok = server->reboot();
            print_step(QStringLiteral("reboot"), ok);
        }
        // 0 only when the last step run succeeded, which needs every step before it; a failed
        // login leaves 1.
        code = ok ? 0 : 1;
    }
    DeviceServer::release();
    return code;
}

int run_keepalive(QCoreApplication& app, const QStringList& args)
{
    QCommandLineParser parser;
    add_login_options(parser);
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("How long to keep the session."), QStringLiteral("N"),
                      QStringLiteral("10")});
    LoginTarget target;
    int code = 2;
    if (!parse_camera_command(parser, args, 1, QStringLiteral("keepalive needs IP"), &target, &code))
        return code;
    bool ok = false;
    const int seconds = parser.value(QStringLiteral("seconds")).toInt(&ok);
    // The upper bound of 86400 s keeps seconds * 1000, at most 86400000, well within int for the
    // timer below.
    if (!ok || seconds < 1 || seconds > 86400)
        return usage(QStringLiteral("--seconds takes a whole number from 1 to 86400"));

    DeviceServer* server = DeviceServer::instance();
    // Connected before the login, so every heartbeat and offline signal from then on is printed.
    QObject::connect(server, &DeviceServer::sig_heart_beat, [](bool alive) {
        CliJson::printLine(QJsonObject{{QStringLiteral("keepalive"), alive}});
    });
    QObject::connect(server, &DeviceServer::sig_device_offline, [] {
        CliJson::printLine(QJsonObject{{QStringLiteral("event"), QStringLiteral("offline")}});
        // Ends the event loop with 2, which becomes this command's exit code through app.exec().
        QCoreApplication::exit(2);
    });
    code = 1;
    if (print_login(target)) {
        // When the time is up exec returns 0, unless an offline signal already ended the loop with
        // 2.
        QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(0); });
        code = app.exec();
    }
    DeviceServer::release();
    return code;
}

#ifdef LS_CLI_MEDIA
int run_video(const QStringList& args)
{
    QCommandLineParser parser;
    add_login_options(parser);
    parser.addOption(
        {QStringLiteral("channel"), QStringLiteral("Live channel, 1 or 2."), QStringLiteral("N"), QStringLiteral("1")});
    parser.addOption(
        {QStringLiteral("url"), QStringLiteral("RTSP address to play instead of a camera's."), QStringLiteral("URL")});
    parser.addOption(
        {QStringLiteral("seconds"), QStringLiteral("How long to play."), QStringLiteral("N"), QStringLiteral("5")});
    if (!parser.parse(args))
        return usage(parser.errorText());
    bool ok = false;
    const int seconds = parser.value(QStringLiteral("seconds")).toInt(&ok);
    // Checked first even with --url, where the channel is not used.
    if (!ok || seconds < 1 || seconds > 3600)
        return usage(QStringLiteral("--seconds takes a whole number from 1 to 3600"));
    const int channel = parser.value(QStringLiteral("channel")).toInt(&ok);
    // A non-numeric or missing-valued --channel fails like any number other than 1 or 2.
    if (!ok || (channel != 1 && channel != 2))
        return usage(QStringLiteral("--channel takes 1 or 2"));

    DeviceServer::StreamTarget stream;
    // --url and an IP exclude each other; with --url there is no login, and --user and --password
    // go to the RTSP client unchanged.
    if (parser.isSet(QStringLiteral("url"))) {
        if (!parser.positionalArguments().isEmpty())
            return usage(QStringLiteral("video takes either IP or --url"));
        stream = {parser.value(QStringLiteral("url")), parser.value(QStringLiteral("user")),
                  parser.value(QStringLiteral("password"))};
        if (!stream.url.startsWith(QLatin1String("rtsp://")))
            return usage(QStringLiteral("--url takes an rtsp:// address"));
    } else {
        LoginTarget target;
        QString error;
        if (!read_target(parser, &target, &error))
            return usage(error);
        if (parser.positionalArguments().size() != 1)
            return usage(QStringLiteral("video needs IP or --url"));
        QJsonObject reply;
        const int status = CliSession::login(target, &reply);
        // A failed login still prints a default Result (first_frame_ms -1, zero counts and size)
        // so standard output carries one object for the run.
        if (status != 0 || reply.value(QStringLiteral("Result")).toInt(0) != 0) {
            fprintf(stderr, "linestation-cli: login failed (status %d)\n", status);
            CliJson::printLine(CliVideo::to_json(CliVideo::Result()));
            DeviceServer::release();
            return 1;
        }
        // The logged-in camera reports the address and credentials of the live stream on the
        // chosen channel.
        stream = DeviceServer::instance()->get_realtime_stream(channel);
    }
    const CliVideo::Result result = CliVideo::play(stream.url, stream.user, stream.password, seconds);
    // The open failure and its code go to standard error only; the JSON line does not carry
    // openResult.
    if (result.openResult <= 0)
        fprintf(stderr, "linestation-cli: could not open %s (%ld)\n", qPrintable(stream.url), result.openResult);
    CliJson::printLine(CliVideo::to_json(result));
    DeviceServer::release();
    // Success needs at least one decoded picture; a stream that opened but decoded nothing exits
    // 1.
    return result.frames > 0 ? 0 : 1;
}
#endif
} // namespace

int main(int argc, char* argv[])
{
    // --version counts only as the very first argument and is answered before the paths are set up
    // or any Qt application exists.
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        printf("linestation-cli %s\n", LS_VERSION);
        return 0;
    }
    AppPaths::init();
#ifdef LS_CLI_LABEL
    // The label and OSD commands get the raw argc and argv and run before the QCoreApplication is
    // created.
    if (CliLabel::is_label_command(argc, argv))
        return CliLabel::run(argc, argv);
#endif
#ifdef LS_CLI_OSD
    if (CliOsd::is_osd_command(argc, argv))
        return CliOsd::run(argc, argv);
#endif
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(cli_message_handler);
    // Registered by name so these types can be carried by queued signal connections.
    qRegisterMetaType<SOCKET>("SOCKET");
    qRegisterMetaType<PUBLIC_SearchDeviceInfo>("PUBLIC_SearchDeviceInfo");

    QStringList args = app.arguments();
    const QString program = args.takeFirst();
    // --verbose is taken only directly before the command; anywhere later it reaches the command's
    // own parser.
    if (!args.isEmpty() && args.first() == QLatin1String("--verbose")) {
        gVerbose = true;
        args.removeFirst();
    }
    if (args.isEmpty())
        return usage(QStringLiteral("no command given"));
    const QString command = args.takeFirst();
    // QCommandLineParser treats the first argument as the program name, so "program command" fills
    // that place and the positionals start after the command.
    args.prepend(program + QLatin1Char(' ') + command);
    if (command == QLatin1String("search"))
        return run_search(app, args);
    if (command == QLatin1String("login"))
        return run_login(args);
    if (command == QLatin1String("send"))
        return run_send(args);
    if (command == QLatin1String("test"))
        return run_test(args);
    if (command == QLatin1String("upload"))
        return run_upload(args);
    if (command == QLatin1String("keepalive"))
        return run_keepalive(app, args);
    if (command == QLatin1String("modifyip"))
        return CliStation::run_modifyip(args);
    if (command == QLatin1String("autotest"))
        return CliStation::run_autotest(args);
    if (command == QLatin1String("export"))
        return CliExport::run(args);
    if (command == QLatin1String("pipeline"))
        return CliPipeline::run(args);
#ifdef LS_CLI_MEDIA
    if (command == QLatin1String("video"))
        return run_video(args);
#endif
#ifdef LS_CLI_RECORDS
    if (command == QLatin1String("records"))
        return CliRecords::run(args);
#endif
    // help exits 0, while an unknown command prints the usage with exit 2.
    if (command == QLatin1String("--help") || command == QLatin1String("help")) {
        usage();
        return 0;
    }
    return usage(QStringLiteral("unknown command: %1").arg(command));
}
