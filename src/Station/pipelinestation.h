#pragma once

#include "autotestrun.h"
#include "resultline.h"
#include "testrecord.h"
#include "upgradepipeline.h"

#include <QMap>
#include <QObject>
#include <QString>

class LoginSequence;
class QTimer;
class StationWait;
class TestItems;

// The batch pipeline without a window: discovery feeds the pipeline, the
// device whose turn it is gets logged in and tested automatically, and its
// turn ends when it goes offline (the restore test reboots it) or its login
// fails. The command line and the benchmark drive it.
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

    explicit PipelineStation(QObject* parent = nullptr, AutoAddressing::Probe probe = AutoAddressing::Probe());
    ~PipelineStation() override;

    TestItems* items() const { return m_pItems; }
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

    static constexpr int kLoginFailureTurnMs = 3000;
    static constexpr int kPruneTimerMs = 60000;

signals:
    void sig_result_line(ResultLine line);
    void sig_record(TestRecord record);
    // A device's status number or status text changed.
    void sig_device_changed(PipelineStation::DeviceSummary device);

private:
    void on_device_state(int row, const QString& serialNo, int status, const QString& text, const QString& ip);
    void on_status_changed(int row, const QString& serialNo, int status, const QString& ip);
    void test_device(const PUBLIC_SearchDeviceInfo& record);
    void on_login_succ();
    void on_login_failed(const QString& text);
    void on_device_offline();
    void end_turn();
    DeviceSummary& device(int row, const QString& serialNo);

    StationWait* m_pWait;
    TestItems* m_pItems;
    LoginSequence* m_pLogin;
    AutoTestRun* m_pRun;
    UpgradePipeline* m_pPipeline;
    QTimer* m_pPruneTimer;
    int m_nCurrentRow = -1;
    QString m_strCurrentSerial;
    quint64 m_nTurn = 0;                // changes with every turn; late timers of an old turn do nothing
    QMap<int, DeviceSummary> m_devices; // by row
};

Q_DECLARE_METATYPE(PipelineStation::DeviceSummary)
