#pragma once

#include "autoaddressing.h"
#include "pretestinfo.h"
#include "public_searchdeviceinfo.h"
#include "upgradestatus.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

// The batch upgrade pipeline: every device that discovery reports gets a row,
// a free address of its own, its firmware and configuration package, and then,
// one at a time in table order, its turn for the automatic test. Upgrade steps
// run on the application's thread pool; everything else on the thread that
// owns the object (the GUI thread, or the command line's main thread). Every
// signal is emitted on that thread.
//
// The caller feeds discovery records into slot_search_device_info, shows the
// rows through the signals, logs in to the device of sig_test_device and runs
// the automatic test, and calls end_test_turn when that device's turn is over
// (it went offline, or the login failed).
class UpgradePipeline : public QObject
{
    Q_OBJECT
public:
    enum Status
    {
        New = 0,
        Readdressing = 1,     // waiting for the device at its new address
        FirmwareUploaded = 2, // stored as ConfigDue
        ConfigDue = 3,
        AddressCheckDue = 4,
        Ready = 5,
        Failed = 6,
    };
    enum UploadType
    {
        Firmware = 0,
        ConfigPackage = 1,
    };

    // What the operator chose in the panel; read at every step, so a change
    // takes effect for the steps that follow.
    struct Options
    {
        bool firmware = false;
        QString firmwarePath;
        bool configPackage = false;
        QString configPackagePath;
        bool lockConfig = false;
    };

    // Sends one modify-IP request (the default broadcasts it through DeviceServer).
    using ModifySender = std::function<void(const AutoModifyIp& request)>;
    // The PC's address the requests go out from (default choose_local_ip).
    using LocalAddress = std::function<QString()>;

    explicit UpgradePipeline(QObject* parent = nullptr, AutoAddressing::Probe probe = AutoAddressing::Probe());
    ~UpgradePipeline() override;

    void set_options(const Options& options);
    Options options() const;
    void set_modify_sender(ModifySender sender) { m_sender = std::move(sender); }
    void set_local_address(LocalAddress localAddress) { m_localAddress = std::move(localAddress); }

    // Starts with empty maps, cursor and rows.
    void start();
    // Ends every upload, poll and wait of the steps at once and returns when
    // no step is left working on a device; the maps, cursor and rows are
    // cleared. Nothing is sent to a device afterwards.
    void stop();
    bool executing() const { return m_bExecuting.load(); }

    // A discovery record while the pipeline runs.
    void slot_search_device_info(const PUBLIC_SearchDeviceInfo& record);
    // Advances the pre-test cursor to the next row.
    void pretest_info_next();
    // The device being tested is done: it went offline (the restore test
    // reboots it) or its login failed. Hands over to the next device.
    void end_test_turn();
    // Forgets finished devices kPruneSeconds after their turn.
    void slot_timer_delete_map_device();

    // One step of a device's state machine; runs on a pool thread.
    void upgrade_device(int row, PUBLIC_SearchDeviceInfo record);
    // Uploads a firmware (type 0) or configuration package (type 1) to the
    // record's address, follows the firmware's progress and sends the reboot.
    bool upload_file(int row, const PUBLIC_SearchDeviceInfo& record, const QString& path, int type, int lock);

    // Writes a text into a device's status cell (a row of the table as it was
    // numbered when the device came; rows removed since are ignored).
    void set_row_state(int row, const QString& text);

    // For the caller and for tests.
    UpgradeStatus upgrade_status(const QString& serialNo) const;
    bool has_status(const QString& serialNo) const;
    PreTestInfo pre_test_info() const;
    PUBLIC_SearchDeviceInfo pre_test_device() const { return m_preTestDevice; }
    bool testing() const { return !m_preTestDevice.serialNo.isEmpty(); }
    int removed_rows() const;
    // The serial numbers of the rows now in the table, top first.
    QStringList table_serials() const;
    // The table row now showing a device's row, or -1 once it was removed.
    int table_row(int row) const;
    int active_steps() const;

    static bool package_matches(const QString& path, const QString& serial);
    static QString label(int type);

    static constexpr int kUploadDelayMs = 3000;
    static constexpr int kFreeAttempts = 7;
    static constexpr int kFreeRetryMs = 1000;
    static constexpr int kProgressPollMs = 1000;
    static constexpr int kMaxProgressMisses = 20;
    // A camera stuck below 100 percent is given up after this many polls.
    static constexpr int kMaxProgressPolls = 1800;
    static constexpr int kReaddressWaitMs = 3000;
    static constexpr int kConfigSettleMs = 5000;
    static constexpr int kRebootDownWaitMs = 30000;
    static constexpr int kRebootDownPollMs = 200;
    static constexpr int kCursorTimeoutSeconds = 60;
    static constexpr int kMaxRowsAboveCursor = 10;
    static constexpr int kPruneSeconds = 300;
    static constexpr int kModifyReply = 4118; // the message type of a modify-IP reply

signals:
    // A new device: its row (0 for the first), shown as number row + 1.
    void sig_row_added(int row, QString serialNo);
    void sig_update_table_item_state(int row, QString text);
    // Every status-cell text with what a log of the pipeline needs.
    void sig_device_state(int row, QString serialNo, int status, QString text, QString ip);
    // A device's status number changed.
    void sig_status_changed(int row, QString serialNo, int status, QString ip);
    // The top row of the table went (more than kMaxRowsAboveCursor finished rows).
    void sig_top_row_removed(QString serialNo);
    // The cursor's device is ready: log in to it and run the automatic test.
    void sig_test_device(PUBLIC_SearchDeviceInfo record);
    // A finished device was forgotten (the caller drops it from its own maps).
    void sig_device_deleted(QString serialNo);

private:
    UpgradeStatus take_status(const QString& serialNo, int row) const;
    // Stores an entry, unless the pipeline was stopped or restarted since the
    // step began (its maps are gone).
    void store_status(const QString& serialNo, const UpgradeStatus& status, quint64 run);
    void clear_state();
    void launch(int row, const PUBLIC_SearchDeviceInfo& record);
    // Waits ms while the pipeline runs; false when it was stopped.
    bool pause(int ms);
    // After a reboot request: waits (at most kRebootDownWaitMs) until the
    // camera stops answering; false when it did not or the pipeline stopped.
    bool wait_until_down(const QString& ip, int port);
    void send_modify(const AutoModifyIp& request);
    void write_row(int row, const QString& text);
    // Runs emitter on the pipeline's thread: at once there, queued from elsewhere.
    void notify(std::function<void()> emitter);
    void step(int row, PUBLIC_SearchDeviceInfo record, quint64 run);

    AutoAddressing m_addressing;
    ModifySender m_sender;
    LocalAddress m_localAddress;

    std::atomic<bool> m_bExecuting{false};
    // Transfers of the steps end once it is set; a new one for every start.
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::atomic<quint64> m_nRun{0};

    mutable QMutex m_mutexOptions;
    Options m_options;

    // Guards every take, change and store of an entry.
    mutable QMutex m_mutexUpgradeStatus;
    QMap<QString, UpgradeStatus> m_mapUpgradeStatus;

    // GUI thread only.
    QMap<QString, PUBLIC_SearchDeviceInfo> m_mapDevice;
    QMap<QString, qint64> m_map_need_deleted;
    PUBLIC_SearchDeviceInfo m_preTestDevice;

    mutable QMutex m_mutexCursor;
    PreTestInfo m_preTestInfo;

    // Guards the rows and m_nRemovedRows.
    mutable QMutex m_mutexRows;
    QStringList m_rowSerials; // table rows, top first
    int m_nRowCount = 0;      // rows ever added in this run
    int m_nRemovedRows = 0;

    // Steps at work and the waits they are in.
    mutable QMutex m_mutexSteps;
    QWaitCondition m_wake;
    QWaitCondition m_idle;
    int m_nActiveSteps = 0;
};
