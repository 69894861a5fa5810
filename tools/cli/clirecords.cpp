/*
 * Runs the records subcommands against the line record database. One positional word picks query,
 * report or export, the option checks reject flags that belong to another subcommand, and one
 * shared filter is built from the rest. RecordsQuery::read fetches the rows once: query prints
 * each row as a JSON line, export writes them as CSV or JSON, and report renders an HTML page plus
 * a summary line. Usage mistakes exit with 2, and read or write failures exit with 1.
 */
#include "clirecords.h"

#include "clijson.h"
#include "clistation.h"
#include "recordsquery.h"
#include "recordsreport.h"
#include "testrecord.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>

namespace {
const char* const kShape =
    "records query [--serial SN] [--item ITEM] [--station S] [--since T] [--until T] [--db URL]\n"
    "       records report [--since T] [--until T] --html OUT [--language CODE] [--db URL]\n"
    "       records export (--csv OUT | --json OUT) [filters] [--db URL]";

int usage_error(const QString& error)
{
    fprintf(stderr, "linestation-cli records: %s\nusage: linestation-cli %s\n", qPrintable(error), kShape);
    return 2;
}

// Runtime failures exit with 1, which keeps 2 for mistakes in the command line.
int failure(const QString& error)
{
    fprintf(stderr, "linestation-cli records: %s\n", qPrintable(error));
    return 1;
}

bool write_file(const QString& path, const QByteArray& content, QString* error)
{
    // All or nothing: a report that failed halfway never replaces a good one.
    QSaveFile file(path);
    // On any failure the uncommitted QSaveFile is discarded when it goes out of scope, and
    // errorString explains the step that failed.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QByteArray csv_of(const QList<LineRecord>& records)
{
    // The file uses CRLF line ends and a fixed header, and each row below lists its fields in this
    // same order.
    QByteArray csv = "uuid,time,station,run_id,serial_number,mac,model,firmware,item,verdict,value,text\r\n";
    for (const LineRecord& record : records) {
        const QStringList fields{record.uuid.toString(QUuid::WithoutBraces),
                                 LineRecord::time_text(record.time),
                                 record.station,
                                 record.runId,
                                 record.serialNumber,
                                 record.mac,
                                 record.model,
                                 record.firmware,
                                 record.item,
                                 record.verdict,
                                 record.value,
                                 record.text};
        for (int i = 0; i < fields.size(); ++i) {
            if (i > 0)
                csv += ',';
            // Each field goes through TestRecordLog::csv_field, so any quoting of commas or quotes
            // follows that function.
            csv += TestRecordLog::csv_field(fields.at(i));
        }
        csv += "\r\n";
    }
    return csv;
}

QByteArray json_of(const QList<LineRecord>& records)
{
    QJsonArray array;
    for (const LineRecord& record : records)
        array.append(record.to_json());
    // The export is a single JSON array, not the one-object-per-line form that query prints.
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}
} // namespace

int CliRecords::run(const QStringList& args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("serial"), QStringLiteral("Serial number."), QStringLiteral("SN")});
    parser.addOption({QStringLiteral("item"), QStringLiteral("Test item, e.g. Wifi."), QStringLiteral("ITEM")});
    parser.addOption({QStringLiteral("station"), QStringLiteral("Station name."), QStringLiteral("S")});
    parser.addOption({QStringLiteral("since"), QStringLiteral("From (inclusive)."), QStringLiteral("T")});
    parser.addOption(
        {QStringLiteral("until"), QStringLiteral("Until (exclusive; a date: its end)."), QStringLiteral("T")});
    parser.addOption(
        {QStringLiteral("db"), QStringLiteral("SQLite file or postgresql:// URL."), QStringLiteral("URL")});
    parser.addOption({QStringLiteral("html"), QStringLiteral("Report page to write."), QStringLiteral("OUT")});
    parser.addOption({QStringLiteral("csv"), QStringLiteral("CSV file to write."), QStringLiteral("OUT")});
    parser.addOption({QStringLiteral("json"), QStringLiteral("JSON file to write."), QStringLiteral("OUT")});
    parser.addOption({QStringLiteral("language"), QStringLiteral("Language of the report page."),
                      QStringLiteral("CODE"), QStringLiteral("en-us")});
    if (!parser.parse(args))
        return usage_error(parser.errorText());
    const QStringList positional = parser.positionalArguments();
    // Exactly one word is required; e.g. "records query extra" is refused.
    if (positional.size() != 1)
        return usage_error(QStringLiteral("records needs one of query, report, export"));
    const QString command = positional.first();
    const bool query = command == QLatin1String("query");
    const bool report = command == QLatin1String("report");
    const bool exporting = command == QLatin1String("export");
    if (!query && !report && !exporting)
        return usage_error(QStringLiteral("unknown records command: %1").arg(command));

    // This tests whether an option was given at all, not whether its value is empty.
    const auto set = [&parser](const char* name) { return parser.isSet(QLatin1String(name)); };
    if (!report && (set("html") || set("language")))
        return usage_error(QStringLiteral("--html and --language belong to records report"));
    if (!exporting && (set("csv") || set("json")))
        return usage_error(QStringLiteral("--csv and --json belong to records export"));
    if (report && (set("serial") || set("item") || set("station")))
        return usage_error(QStringLiteral("records report covers every camera of the period"));
    if (report && !set("html"))
        return usage_error(QStringLiteral("records report needs --html OUT"));
    // Equal values mean both formats or neither were given, and either way export is refused.
    if (exporting && set("csv") == set("json"))
        return usage_error(QStringLiteral("records export needs either --csv OUT or --json OUT"));

    RecordsQuery::Filter filter;
    filter.serialNumber = parser.value(QStringLiteral("serial"));
    filter.item = parser.value(QStringLiteral("item"));
    filter.station = parser.value(QStringLiteral("station"));
    // since is parsed with false and until with true; the until help text says a bare date stands
    // for its end, so --until 2026-12-13 reaches through that whole day.
    if (set("since") && !RecordsQuery::parse_time(parser.value(QStringLiteral("since")), false, &filter.since))
        return usage_error(QStringLiteral("--since takes an ISO 8601 date or date-time, e.g. 2026-12-13 or "
                                          "2026-12-13T08:00:00Z"));
    if (set("until") && !RecordsQuery::parse_time(parser.value(QStringLiteral("until")), true, &filter.until))
        return usage_error(QStringLiteral("--until takes an ISO 8601 date or date-time, e.g. 2026-12-13 or "
                                          "2026-12-13T18:00:00Z"));
    // A report with no period covers today, from local midnight to the next midnight, with the end
    // exclusive.
    if (report && !set("since") && !set("until")) {
        // Today on the station's clock.
        const QDate today = QDate::currentDate();
        filter.since = QDateTime(today, QTime(0, 0), Qt::LocalTime);
        filter.until = QDateTime(today.addDays(1), QTime(0, 0), Qt::LocalTime);
    }
    // Without --db the default URL is used, and an empty URL from either source is refused.
    const QString url = set("db") ? parser.value(QStringLiteral("db")) : RecordsQuery::default_url();
    if (url.isEmpty())
        return usage_error(QStringLiteral("--db takes a SQLite file or a postgresql:// URL"));

    QString error;
    const QList<LineRecord> records = RecordsQuery::read(url, filter, &error);
    // Any error text means exit 1, whatever list was returned.
    if (!error.isEmpty())
        return failure(error);

    if (query) {
        // An empty result prints nothing and still exits with 0.
        for (const LineRecord& record : records)
            CliJson::printLine(record.to_json());
        return 0;
    }
    if (exporting) {
        const bool csv = set("csv");
        const QString out = parser.value(csv ? QStringLiteral("csv") : QStringLiteral("json"));
        // Either format is built in memory first and then written in one step.
        if (!write_file(out, csv ? csv_of(records) : json_of(records), &error))
            return failure(error);
        return 0;
    }
    // Only the report reaches this point, since query and export have already returned; its
    // language is loaded just before rendering.
    CliStation::load_language(parser.value(QStringLiteral("language")));
    // The report gets the filter's period, which for a report with no period is today's bounds set
    // above; with only --since given, until stays unset.
    const RecordsReport day(records, filter.since, filter.until);
    if (!write_file(parser.value(QStringLiteral("html")), day.html(), &error))
        return failure(error);
    // The summary is printed only after the page has been written, so a summary line means the
    // file exists.
    CliJson::printLine(day.summary());
    return 0;
}
