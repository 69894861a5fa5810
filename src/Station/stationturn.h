#pragma once

#include "autotestrun.h"
#include "public_searchdeviceinfo.h"
#include "resultline.h"
#include "testrecord.h"
#include "upgradepipeline.h"

#include <QObject>
#include <QString>

class LoginSequence;
class ManualUpgrade;
class StationWait;
class TestItems;

// One camera's turn at the station: its login, the upgrade an operator's
// login carries, the information queries, the automatic run, manual testing,
// and the end of the turn when the camera goes offline or its login fails.
// The window, the command line and the headless pipeline all drive this one
// object, so the order of these steps is decided here and nowhere else.
// Lives on the GUI thread (or the command line's main thread).
class StationTurn : public QObject
{
    Q_OBJECT
public:
    // The firmware and configuration package an operator's login uploads
    // before anything else (the same choice the pipeline uploads by).
    using Upgrade = UpgradePipeline::Options;

    explicit StationTurn(QObject* parent = nullptr);
    ~StationTurn() override;

    TestItems* items() const { return m_pItems; }
    LoginSequence* login() const { return m_pLogin; }
    AutoTestRun* run() const { return m_pRun; }
    ManualUpgrade* upgrade() const { return m_pUpgrade; }
    // The run's wait: a stop request ends it together with the item's wait.
    StationWait* wait() const { return m_pWait; }

    void set_upgrade(const Upgrade& upgrade) { m_upgrade = upgrade; }
    // Under the batch pipeline its turns are the pipeline's: the run reports
    // into the device's row and a failed login hands the turn on. Null for
    // the operator's turns.
    void set_pipeline(UpgradePipeline* pipeline);
    UpgradePipeline* pipeline() const { return m_pPipeline; }

    // Leaves the camera of the previous turn (its run stops, its verdicts are
    // dropped) and logs in to this one. row: the pipeline's row, or -1.
    void begin(const PUBLIC_SearchDeviceInfo& record, int row = -1);
    // Leaves the camera without a new one: the run stops, the panel empties.
    void leave();
    // The automatic run's button: starts a run when manual testing is live
    // (or under the pipeline), or stops the one in progress.
    void request_auto_test();

    // Changes with every turn; whoever started something for a camera can
    // tell whether that camera's turn is still the current one.
    quint64 turn_id() const { return m_nTurn; }
    bool logged_in() const { return m_bLoggedIn; }
    bool manual_testing() const { return m_bManualTest; }
    int row() const { return m_nRow; }

    static constexpr int kLoginFailureTurnMs = 3000;

signals:
    // A turn begins: whatever shows the previous camera is emptied.
    void sig_turn_begun(PUBLIC_SearchDeviceInfo record);
    // Logged in and upgraded: the camera's video may open. Emitted before the
    // information queries go out.
    void sig_opened();
    void sig_manual_testing(bool on);
    // The camera went away during its turn ("Hint.DeviceOffline" is written).
    void sig_camera_lost();
    // The turn is over and the panel empty (camera lost, leave(), or under
    // the pipeline the hand-over to the next camera).
    void sig_turn_ended();
    void sig_result_line(ResultLine line);
    void sig_progress_line(ResultLine line, bool replace);
    void sig_record(TestRecord record);

public slots:
    // The heartbeat lost the logged-in camera.
    void slot_device_offline();

private:
    // Shows a line of the turn's own; one with a verdict is also a record.
    void write(const ResultLine& line);
    void on_login_succ();
    void on_login_failed(const QString& text);
    // The operator's firmware and package; false when the turn ends here.
    bool upgrade_after_login(quint64 turn);
    void set_manual_test(bool on);
    // Stops the run, the upgrade and manual testing of the current camera.
    void reset();
    void camera_lost();
    void end_pipeline_turn();

    StationWait* m_pWait;
    TestItems* m_pItems;
    LoginSequence* m_pLogin;
    AutoTestRun* m_pRun;
    ManualUpgrade* m_pUpgrade;
    UpgradePipeline* m_pPipeline = nullptr;
    Upgrade m_upgrade;
    quint64 m_nTurn = 0;
    int m_nRow = -1;
    bool m_bLoggedIn = false;
    bool m_bManualTest = false;
};
