#pragma once

#include "linerecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// What a period of line records says about the line: how many cameras were
// tested and passed, each test item's yield, the hours and the most frequent
// failures; as JSON for scripts and as one self-contained HTML page.
class RecordsReport
{
public:
    struct ItemCount
    {
        int pass = 0;
        int fail = 0;
    };
    struct HourCount
    {
        QDateTime hour; // local start of the hour
        int tested = 0; // cameras with records in the hour
        int passed = 0; // cameras whose passing turn ended in the hour
    };
    struct FailureCount
    {
        QString item;
        int count = 0;
    };

    // Records outside [since, until) are left out; an invalid bound is open.
    RecordsReport(const QList<LineRecord>& records, const QDateTime& since, const QDateTime& until);

    // Distinct serial numbers tested in the period; a record without a serial
    // number is not a camera.
    int cameras() const;
    // Cameras whose last turn (the run with the latest record) has no "fail"
    // and at least one "pass": a retest that passes makes a camera good.
    int passed_cameras() const;
    // Per test item key as the records and the command line name it.
    QMap<QString, ItemCount> items() const;
    QStringList stations() const;
    // Every hour of the period that has records, in order.
    QList<HourCount> per_hour() const;
    // The most frequent failing items, most first (equal counts by name).
    QList<FailureCount> top_failures(int n) const;
    // {"cameras", "passedCameras", "items": {ITEM: {"pass", "fail"}}, "stations": [...]}
    QJsonObject summary() const;
    // One self-contained UTF-8 page: no script, nothing loaded from elsewhere.
    QByteArray html() const;

private:
    QList<LineRecord> m_records; // inside the period, in time order
    QDateTime m_since;
    QDateTime m_until;
};
