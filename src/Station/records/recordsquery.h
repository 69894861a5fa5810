#pragma once

#include "linerecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>

// Reading the line records back for reports, exports and the records view:
// the same table whether a station's own SQLite file or a shared PostgreSQL
// database holds them.
class RecordsQuery
{
public:
    // Unset members do not filter; an invalid time is an open end.
    struct Filter
    {
        QString serialNumber;
        QString item;
        QString station;
        QDateTime since; // inclusive
        QDateTime until; // exclusive
    };

    // url: a SQLite file path or "postgresql://user:password@host:port/name".
    // A read-only connection of the calling thread's own, made and removed per
    // call (Qt SQL connections belong to their thread). Ordered by time, then
    // insertion. On failure error names the database (never its password) and
    // the reason.
    static QList<LineRecord> read(const QString& url, const Filter& filter, QString* error);

    // A time given on the command line: an ISO 8601 date ("2026-12-13", local
    // midnight; with endOfDay the end of that day, i.e. the next midnight) or
    // date-time (its Z or offset as given, without one local time). False when
    // text is neither.
    static bool parse_time(const QString& text, bool endOfDay, QDateTime* time);

    // The SELECT read() runs for filter, its values appended to values in
    // the order of its placeholders.
    static QString statement(const Filter& filter, QVariantList* values);

    // The station's own records database.
    static QString default_url();

    // url as it may be shown: a PostgreSQL URL without its password.
    static QString display_name(const QString& url);
    static bool is_postgresql(const QString& url);
};
