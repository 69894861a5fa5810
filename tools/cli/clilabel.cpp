/*
 * Runs the label command. It builds a GUI application that can be offscreen, parses the label
 * fields and an optional forced output route, loads the station's language, and prints one label
 * through the shared print code. When a route is forced, the layout is copied into a temporary
 * folder and edited there, and the route's target reaches the print code through environment
 * variables. The print result is reported as one JSON line and becomes the exit status.
 */
#include "clilabel.h"

#include "apppaths.h"
#include "cliguicommand.h"
#include "clijson.h"
#include "public_labelconfig.h"
#include "public_labelprint.h"
#include "public_translate.h"
#include "systemlocale.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

namespace {
int usage(const QString& error)
{
    fprintf(stderr,
            "linestation-cli: %s\n"
            "usage: linestation-cli [--verbose] label --sn SN --qr TEXT [--iccid ICCID] [--mac MAC]\n"
            "                       [--config FILE] [--pdf OUT | --tspl OUT | --pplb OUT]\n",
            qPrintable(error));
    return 2;
}

// The language the station would show: the saved choice, else the system's.
void load_language()
{
    QSettings ini(AppPaths::config_file(QStringLiteral("language.ini")), QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    QString type = ini.value(QStringLiteral("Language/LanguageType")).toString();
    // The system locale's language code is used when the saved choice is missing or empty.
    if (type.isEmpty())
        type = PUBLIC_LanguageCodeForId(SystemLocale::languageId());
    QFile file(AppPaths::resource_file(QStringLiteral("language/%1.json")).arg(type));
    // If the language file cannot be opened, gLanguageJson is left as it was and no error is
    // reported.
    if (file.open(QIODevice::ReadOnly))
        gLanguageJson = QJsonDocument::fromJson(file.readAll()).object();
}

QString absolute(const QString& path)
{
    // An empty value stays empty, so the isEmpty tests below still mean the option was not given.
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}
} // namespace

bool CliLabel::is_label_command(int argc, char* argv[])
{
    return CliGuiCommand::is_command(argc, argv, "label");
}

int CliLabel::run(int argc, char* argv[])
{
    CliGuiCommand::prepare_platform();
    // The application is built after prepare_platform because the platform plugin, which
    // QT_QPA_PLATFORM selects, is chosen when the application object is constructed.
    QGuiApplication app(argc, argv);
    const QStringList args = CliGuiCommand::take_arguments(app);

    QCommandLineParser parser;
    const QString value = QStringLiteral("VALUE");
    parser.addOption({QStringLiteral("sn"), QStringLiteral("Serial number."), value});
    parser.addOption({QStringLiteral("qr"), QStringLiteral("QR code text of the device."), value});
    parser.addOption({QStringLiteral("iccid"), QStringLiteral("SIM card ICCID."), value});
    parser.addOption({QStringLiteral("mac"), QStringLiteral("MAC address."), value});
    parser.addOption(
        {QStringLiteral("config"), QStringLiteral("Layout file instead of the station's label.ini."), value});
    parser.addOption({QStringLiteral("pdf"), QStringLiteral("Print on the system printer route into a PDF."), value});
    parser.addOption({QStringLiteral("tspl"), QStringLiteral("Print on the TSC route into a file."), value});
    parser.addOption({QStringLiteral("pplb"), QStringLiteral("Print on the Postek route into a file."), value});
    if (!parser.parse(args))
        return usage(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("label takes options only"));
    const QString pdf = absolute(parser.value(QStringLiteral("pdf")));
    const QString tspl = absolute(parser.value(QStringLiteral("tspl")));
    const QString pplb = absolute(parser.value(QStringLiteral("pplb")));
    // This counts the routes given; e.g. --pdf a --tspl b makes 2 and is refused.
    if (int(!pdf.isEmpty()) + int(!tspl.isEmpty()) + int(!pplb.isEmpty()) > 1)
        return usage(QStringLiteral("--pdf, --tspl and --pplb exclude each other"));
    // Without --config the station's own label.ini is used. With no forced route, that is the file
    // the print code is pointed at directly.
    const QString config = parser.isSet(QStringLiteral("config")) ? absolute(parser.value(QStringLiteral("config")))
                                                                  : AppPaths::config_file(QStringLiteral("label.ini"));

    load_language();

    // A forced route prints from a copy of the layout, so the operator's file
    // is never changed.
    QTemporaryDir scratch;
    QString layout = config;
    if (!pdf.isEmpty() || !tspl.isEmpty() || !pplb.isEmpty()) {
        if (!scratch.isValid())
            return usage(QStringLiteral("no temporary folder for the layout copy"));
        layout = scratch.filePath(QStringLiteral("label.ini"));
        // A missing layout is not an error: the copy then starts empty and holds only the printer
        // keys set below.
        if (QFileInfo::exists(config) && !QFile::copy(config, layout))
            return usage(QStringLiteral("cannot copy %1").arg(config));
        // Write access is set explicitly so QSettings can save into the copy, whatever permissions
        // the copy came with.
        QFile::setPermissions(layout, QFile::ReadOwner | QFile::WriteOwner);
        QSettings ini(layout, QSettings::IniFormat);
        ini.setIniCodec("utf-8");
        // UniversalPrint is true only for the PDF route. The TSC and Postek routes turn it off and
        // set the brand instead, so e.g. --pplb out.prn sets Brand to Postek.
        ini.setValue(QStringLiteral("Printer/UniversalPrint"), !pdf.isEmpty());
        if (!pdf.isEmpty())
            qputenv("LINESTATION_LABEL_PDF", QFile::encodeName(pdf));
        else
            ini.setValue(QStringLiteral("Printer/Brand"),
                         tspl.isEmpty() ? QStringLiteral("Postek") : QStringLiteral("TSC"));
        if (!tspl.isEmpty() || !pplb.isEmpty())
            qputenv("LINESTATION_LABEL_PORT", QFile::encodeName(QStringLiteral("file:") + tspl + pplb));
        // sync writes the file now and updates status, so a failed write is caught before anything
        // is printed.
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return usage(QStringLiteral("cannot write the layout copy"));
    }
    // The layout path, either the copy or the original, is set before the print code is loaded and
    // called.
    PUBLIC_SetLabelFilePath(layout);

    // init_print_dll and free_print_dll bracket the single print_label call.
    init_print_dll();
    const int result = print_label(parser.value(QStringLiteral("sn")), parser.value(QStringLiteral("qr")),
                                   parser.value(QStringLiteral("iccid")), parser.value(QStringLiteral("mac")));
    free_print_dll();
    CliJson::printLine(
        QJsonObject{{QStringLiteral("command"), QStringLiteral("label")}, {QStringLiteral("result"), result}});
    // Only the low byte of the result is kept as the exit status; e.g. a result of -1 exits as
    // 255.
    return result & 0xFF;
}
