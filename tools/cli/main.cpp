#include "clisearch.h"
#include "deviceserver.h"
#include "public_searchdeviceinfo.h"
#include "public_socket.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {
bool gVerbose = false;

// Diagnostics go to standard error and only on request: standard output
// carries the JSON lines.
void cli_message_handler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (gVerbose || type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

int usage(const QString& error = QString())
{
    if (!error.isEmpty())
        fprintf(stderr, "linestation-cli: %s\n", qPrintable(error));
    fprintf(stderr, "usage: linestation-cli [--verbose] search [--seconds N] [--all]\n"
                    "  search   run one discovery (requests from every adapter every 3 s) and print\n"
                    "           one JSON object per device, once per serial number\n");
    return 2;
}

int run_search(QCoreApplication& app, const QStringList& args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Length of the search."), QStringLiteral("N"),
                      QStringLiteral("5")});
    parser.addOption({QStringLiteral("all"), QStringLiteral("Also print devices that are not IP cameras.")});
    if (!parser.parse(args))
        return usage(parser.errorText());
    bool ok = false;
    const int seconds = parser.value(QStringLiteral("seconds")).toInt(&ok);
    if (!ok || seconds < 1 || seconds > 3600)
        return usage(QStringLiteral("--seconds takes a whole number from 1 to 3600"));

    CliSearch search(seconds, parser.isSet(QStringLiteral("all")));
    search.start();
    app.exec();
    DeviceServer::release();
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(cli_message_handler);
    qRegisterMetaType<SOCKET>("SOCKET");
    qRegisterMetaType<PUBLIC_SearchDeviceInfo>("PUBLIC_SearchDeviceInfo");

    QStringList args = app.arguments();
    const QString program = args.takeFirst();
    if (!args.isEmpty() && args.first() == QLatin1String("--verbose")) {
        gVerbose = true;
        args.removeFirst();
    }
    if (args.isEmpty())
        return usage(QStringLiteral("no command given"));
    const QString command = args.takeFirst();
    args.prepend(program + QLatin1Char(' ') + command);
    if (command == QLatin1String("search"))
        return run_search(app, args);
    if (command == QLatin1String("--help") || command == QLatin1String("help")) {
        usage();
        return 0;
    }
    return usage(QStringLiteral("unknown command: %1").arg(command));
}
