#pragma once

#include "testrecord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUuid>

// One result the station showed, as the line records store keeps it: the
// camera named as fully as the station knows it, and an identity of its own
// so that writing it twice (a replay, a forward after a crash) keeps one.
struct LineRecord
{
    // What a turn knows about its camera and station beyond the verdict.
    struct Context
    {
        QString station;
        QString runId;
        QString model; // model and sub-type, e.g. "IPC-B1/2"
        QString firmware;
    };

    QUuid uuid;
    QDateTime time; // UTC, milliseconds
    QString station;
    QString runId; // one per camera turn
    QString serialNumber;
    QString mac;
    QString model;
    QString firmware;
    QString item;
    QString verdict; // TestRecord::kPass, kFail or kInfo
    QString value;
    QString text;

    // A new record with a fresh identity; the time turns into UTC.
    static LineRecord from_test_record(const TestRecord& record, const Context& context);
    // The verdict as the result list and the CSV export know it, in local time.
    TestRecord to_test_record() const;
    static QString new_run_id();

    // The fallback file's line: every field, the time in ISO 8601 UTC with milliseconds.
    QJsonObject to_json() const;
    // A record from to_json(); false when the identity or the time is missing.
    static bool from_json(const QJsonObject& object, LineRecord* record);

    static QString time_text(const QDateTime& time);

    bool operator==(const LineRecord& other) const;
    bool operator!=(const LineRecord& other) const { return !(*this == other); }
};
Q_DECLARE_METATYPE(LineRecord)
