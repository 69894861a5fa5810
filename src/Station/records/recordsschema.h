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
// indexes for the serial number and the time.
class RecordsSchema
{
public:
    static constexpr int kVersion = 2;

    // The layout's version: 0 for a database without records, -1 when it
    // cannot be read (the reason in error).
    static int version(const QSqlDatabase& db, QString* error);
    // Creates the current layout in an empty database or migrates an older
    // one, all in one write transaction: a crash or a failure leaves the file
    // as it was. A newer version is refused.
    static bool prepare(const QSqlDatabase& db, QString* error);

    // INSERT that skips a record whose identity is already stored.
    static QString insert_statement();
    static void bind_insert(QSqlQuery& query, const LineRecord& record);
    // SELECT of every field, in the order record_from_query() reads them;
    // the caller appends WHERE and ORDER BY.
    static QString select_statement();
    static LineRecord record_from_query(const QSqlQuery& query);

    static QString error_reason(const QSqlQuery& query);

private:
    static bool create_current(QSqlQuery& query, QString* error);
    static bool migrate_1_to_2(QSqlQuery& query, QString* error);
    static bool exec_all(QSqlQuery& query, const QStringList& statements, QString* error);
};
