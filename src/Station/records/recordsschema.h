#pragma once

#include "linerecord.h"

#include <QString>

class QSqlDatabase;
class QSqlQuery;

// The layout of the line records in a database and the steps that bring an
// older layout up to date. A table holds the layout's version, so a file
// written by an older station is migrated in place when it is opened and a
// file of a newer station is left alone.
//
// Version 1: records with their identity, time, serial number, MAC, item,
// verdict, value and text. Version 2 adds the station, the run, model and
// firmware, a unique identity (replays and forwards insert nothing twice) and
// indexes for the serial number and the time. Version 3 marks the records
// already forwarded to the line database (an index finds the others).
//
// The line database (PostgreSQL, shared by the stations of a line) has the
// same table and column names, so one SELECT reads both, but no forwarded
// flag; its layout has version numbers of its own (kLineVersion).
class RecordsSchema
{
public:
    enum class Dialect
    {
        Sqlite,     // the station's own file
        PostgreSql, // the line database
    };

    static constexpr int kVersion = 3;
    static constexpr int kLineVersion = 1;

    // The layout's version: 0 for a database without records, -1 when it
    // cannot be read (the reason in error). Either dialect.
    static int version(const QSqlDatabase& db, QString* error);
    // Creates the current layout in an empty SQLite file or migrates an older
    // one, all in one write transaction: a crash or a failure leaves the file
    // as it was. A newer version is refused.
    static bool prepare(const QSqlDatabase& db, QString* error);
    // The same for the line database, under a transaction-scoped advisory
    // lock: stations connecting at once to an empty database create it once.
    static bool prepare_line(const QSqlDatabase& db, QString* error);

    // INSERT that skips a record whose identity is already stored.
    static QString insert_statement(Dialect dialect = Dialect::Sqlite);
    static void bind_insert(QSqlQuery& query, const LineRecord& record);
    // SELECT of every field, in the order record_from_query() reads them;
    // the caller appends WHERE and ORDER BY.
    static QString select_statement();
    static LineRecord record_from_query(const QSqlQuery& query);

    // The station's file: the oldest records not yet forwarded, in commit
    // order, the fields as record_from_query() reads them and the row id
    // after them; one value binds the limit.
    static QString unforwarded_statement();
    // Marks every unforwarded record up to a row id (bound) as forwarded.
    static QString mark_forwarded_statement();
    static QString count_unforwarded_statement();

    static QString error_reason(const QSqlQuery& query);
    static Dialect dialect(const QSqlDatabase& db);

private:
    static bool create_current(QSqlQuery& query, QString* error);
    static bool create_line(QSqlQuery& query, QString* error);
    static bool migrate_1_to_2(QSqlQuery& query, QString* error);
    static bool migrate_2_to_3(QSqlQuery& query, QString* error);
    static bool exec_all(QSqlQuery& query, const QStringList& statements, QString* error);
};
