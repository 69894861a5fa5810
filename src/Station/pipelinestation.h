#pragma once

#include "autotestrun.h"
#include "resultline.h"
#include "testrecord.h"
#include "upgradepipeline.h"

#include <QMap>
#include <QObject>
#include <QString>

class QTimer;
class StationTurn;
class TestItems;

// The batch pipeline: discovery feeds the pipeline, and the device whose turn
// it is gets its turn at the station (login, automatic test, end when it goes
// offline or its login fails). The window, the command line and the
// benchmark drive it.
class PipelineStation : public QObject
{
    Q_OBJECT
public:
    // What became of one device.
    struct DeviceSummary
    {
        int row = 0;
        QString serialNo;
        QString ip;
        int status = 0;
        QString text; // the status cell
        int firmwareResult = 0;
        int configResult = 0;
        bool ready = false;  // reached "ready for testing"
        bool tested = false; // its automatic test ran to the end
        bool failed = false; // a verdict failed, or its login did
        bool done = false;   // its turn is over, or it failed its upgrade
        QList<TestRecord> records;
    };

    // turn: the station's turn controller the devices' turns run in (the
    // window's own); null makes one of its own.
    explicit PipelineStation(QObject* parent = nullptr, AutoAddressing::Probe probe = AutoAddressing::Probe(),
                             StationTurn* turn = nullptr);
    ~PipelineStation() override;

    TestItems* items() const;
    StationTurn* turn() const { return m_pTurn; }
    UpgradePipeline* pipeline() const { return m_pPipeline; }

    void set_selection(const AutoTestRun::Selection& selection);
    void set_options(const UpgradePipeline::Options& options);

    // Starts discovery and the pipeline.
    void start();
    // Stops both; a test in progress ends.
    void stop();
    bool running() const { return m_pPipeline->executing(); }

    // Every device seen since start(), in row order.
    QList<DeviceSummary> summary() const;

    static constexpr int kPruneTimerMs = 60000;

signals:
    // A new run of the pipeline: its rows count from 0 again.
    void sig_started();
    void sig_result_line(ResultLine line);
    void sig_record(TestRecord record);
    // A device's status number or status text changed.
    void sig_device_changed(PipelineStation::DeviceSummary device);

private:
    void on_device_state(int row, const QString& serialNo, int status, const QString& text, const QString& ip);
    void on_status_changed(int row, const QString& serialNo, int status, const QString& ip);
    void test_device(const PUBLIC_SearchDeviceInfo& record);
    void on_turn_ended();
    DeviceSummary& device(int row, const QString& serialNo);

    StationTurn* m_pTurn;
    UpgradePipeline* m_pPipeline;
    QTimer* m_pPruneTimer;
    int m_nCurrentRow = -1;
    QString m_strCurrentSerial;
    QMap<int, DeviceSummary> m_devices; // by row
};

Q_DECLARE_METATYPE(PipelineStation::DeviceSummary)
