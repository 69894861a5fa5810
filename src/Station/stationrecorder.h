#pragma once

#include "linerecord.h"
#include "public_searchdeviceinfo.h"

#include <QHash>
#include <QObject>
#include <QString>

class PipelineStation;
class StationTurn;

// Turns what a station shows into line records: every verdict of a camera's
// turn, named as fully as the station knows the camera (serial number, MAC,
// model, the firmware it reported), one run id per turn, and the results
// outside a turn (re-addressing, exports, the pipeline's end states). Whoever
// keeps the records takes them from sig_recorded (the line records store
// queues them; nothing here waits on a database). Lives on the thread of the
// objects it watches.
class StationRecorder : public QObject
{
    Q_OBJECT
public:
    explicit StationRecorder(QObject* parent = nullptr);

    // Names the station in every record; empty means the host name.
    void set_station(const QString& station);
    QString station() const { return m_strStation; }

    // Every record of the turn's cameras, a new run id with each turn.
    void watch(StationTurn* turn);
    // The pipeline's devices that end ready (pass) or failed (fail), once each.
    void watch(PipelineStation* pipeline);

    // A result outside a turn; camera names whatever the station knows of it.
    void record(const TestRecord& record, const PUBLIC_SearchDeviceInfo& camera = PUBLIC_SearchDeviceInfo());

    // The run id of the current turn (empty before the first turn).
    QString run_id() const { return m_context.runId; }

    static QString default_station();
    // "IPC-B1/2": device type and sub-type as discovery reports them.
    static QString model_of(const PUBLIC_SearchDeviceInfo& camera);

signals:
    // A record with its own identity, its time in UTC and every field the
    // station knows filled in.
    void sig_recorded(LineRecord record);

private:
    void begin_turn(const PUBLIC_SearchDeviceInfo& camera);
    void add(LineRecord line);

    QString m_strStation;
    // What the current turn knows of its camera.
    LineRecord::Context m_context;
    QString m_strSerial;
    QString m_strMac;
    // Pipeline rows already recorded with their end state.
    QHash<int, int> m_pipelineEnds;
};
