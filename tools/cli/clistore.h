#pragma once

#include "linerecord.h"
#include "public_searchdeviceinfo.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class PipelineStation;
class QCommandLineParser;
class RecordsStore;
class StationRecorder;
class StationTurn;

// The records store of a command that tests cameras: --db chooses it (a
// SQLite file or a line's PostgreSQL URL), --station names the station. A
// result is printed only once its record is committed, so a command killed
// at any moment has stored every result it printed.
class CliStore
{
public:
    CliStore();
    // Writes what is still waiting and closes the store.
    ~CliStore();
    CliStore(const CliStore&) = delete;
    CliStore& operator=(const CliStore&) = delete;

    static void add_options(QCommandLineParser* parser);
    // configPath: a config.ini whose [Records] keys apply unless the options
    // say otherwise; may be empty.
    void open(const QCommandLineParser& parser, const QString& configPath = QString());

    void watch(StationTurn* turn);
    void watch(PipelineStation* pipeline);
    // A result of a command of its own (re-addressing, an export).
    void record(const TestRecord& record, const PUBLIC_SearchDeviceInfo& camera);

    // A line as the command prints it; one with a verdict waits for its record.
    void print_line(const QJsonObject& object, bool verdict);
    // Off: records are still stored, but no line is printed (a command
    // that sums a phase up in one line of its own).
    void set_printing(bool on) { m_bPrinting = on; }
    // A record printed as a line of its own carries {"event": event}.
    void set_record_event(const QString& event) { m_strRecordEvent = event; }
    // Everything the recorder handed to the store, oldest first.
    const QList<LineRecord>& records() const { return m_records; }
    // Waits until every record so far is committed; false (and a message on
    // standard error, once) when the store cannot take them.
    bool commit();

    static constexpr int kCommitWaitMs = 5000;
    // How long a command that ends waits for its records to reach an
    // answering line database; an away one keeps them on this station.
    static constexpr int kForwardWaitMs = 15000;

private:
    void on_recorded(const LineRecord& record);

    RecordsStore* m_pStore = nullptr; // none where Qt has no SQL module
    StationRecorder* m_pRecorder;
    QList<LineRecord> m_records;
    QList<QJsonObject> m_waiting; // verdict lines whose record has not come yet
    bool m_bReported = false;
    bool m_bPrinting = true;
    QString m_strRecordEvent;
};
