#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

class QIODevice;

// One verdict of a logged-in camera, kept beyond the result list so a run can
// be exported and survives the camera going away.
struct TestRecord
{
    QDateTime time; // local time
    QString serialNumber;
    QString mac;
    QString item;    // the test item's key, e.g. "FillLight"
    QString verdict; // "pass", "fail" or "info"
    QString value;   // what was measured, e.g. "-70" (dBm) or the print result
    QString text;    // the result line as shown

    // Local time with its offset (ISO 8601, milliseconds), so a file read
    // elsewhere still means the same moment.
    QString time_text() const;

    static constexpr const char* kPass = "pass";
    static constexpr const char* kFail = "fail";
    static constexpr const char* kInfo = "info";
};
Q_DECLARE_METATYPE(TestRecord)

// The records of a station, in the order they were made, and their CSV form
// (UTF-8, a header row, RFC 4180 quoting).
class TestRecordLog
{
public:
    void append(const TestRecord& record) { m_records.append(record); }
    const QList<TestRecord>& records() const { return m_records; }
    void clear() { m_records.clear(); }

    static QByteArray csv_header();
    static QByteArray csv_row(const TestRecord& record);
    // Quotes a field when it holds a comma, a quote or a line break; quotes
    // inside are doubled.
    static QByteArray csv_field(const QString& field);
    bool write_csv(QIODevice* device) const;
    bool write_csv(const QString& path) const;

private:
    QList<TestRecord> m_records;
};
