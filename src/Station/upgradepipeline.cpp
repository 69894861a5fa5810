/*
 * Drives each discovered camera through a new address, a firmware upload, a configuration package
 * upload and an address check on pool threads, then hands Ready cameras to the caller's test one
 * at a time through a row cursor. Discovery records arrive on the owning thread in
 * slot_search_device_info, which adds rows and calls launch. Launch counts the step and runs step
 * on the global QThreadPool, which advances the per-serial UpgradeStatus under
 * m_mutexUpgradeStatus. Each step carries the run number it began in; start and stop bump that
 * number so stale steps store nothing, and stop wakes every pause and sets the shared cancel flag.
 * Row texts and status changes from pool threads reach the signals through notify, queued onto the
 * object's thread.
 */
#include "upgradepipeline.h"

#include "deviceserver.h"
#include "httprequestutils.h"
#include "manualupgrade.h"
#include "public_hostprobes.h"
#include "public_translate.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

namespace {
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

qint64 now_seconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// How long stop() waits for the steps; they end within about a second of the
// stop (transfers are cancelled, waits woken), a ping takes at most two.
constexpr int kStopWaitMs = 15000;
} // namespace

// m_cancel starts out set, so any transfer scoped to it before start counts as cancelled; start
// replaces it with a fresh, unset flag.
UpgradePipeline::UpgradePipeline(QObject* parent, AutoAddressing::Probe probe)
    : QObject(parent),
      // A stopped pipeline searches no further: every address counts as taken.
      m_addressing([this, probe = probe ? std::move(probe) : AutoAddressing::Probe(ping_ip)](const QString& ip) {
          return !m_bExecuting.load() || probe(ip);
      }),
      m_cancel(std::make_shared<std::atomic<bool>>(true))
{
    // Registered so PUBLIC_SearchDeviceInfo can travel through queued connections, such as a
    // receiver of sig_test_device on another thread.
    qRegisterMetaType<PUBLIC_SearchDeviceInfo>("PUBLIC_SearchDeviceInfo");
    // No reply callbacks: the device's new address is learned from a later search record, not from
    // this request.
    m_sender = [](const AutoModifyIp& request) {
        DeviceServer::instance()->send_modify_ip(request.localIp, nullptr, nullptr, request.newIp, request.netMask,
                                                 request.gateway, request.macAddress);
    };
    m_localAddress = [] { return choose_local_ip(); };
}

UpgradePipeline::~UpgradePipeline()
{
    // stop waits at most kStopWaitMs; the loop below then waits without limit for any step still
    // running, since every step uses this object.
    stop();
    // The steps use this object: none may outlive it.
    QMutexLocker lock(&m_mutexSteps);
    while (m_nActiveSteps > 0)
        m_idle.wait(&m_mutexSteps);
}

void UpgradePipeline::set_options(const Options& options)
{
    QMutexLocker lock(&m_mutexOptions);
    m_options = options;
}

UpgradePipeline::Options UpgradePipeline::options() const
{
    QMutexLocker lock(&m_mutexOptions);
    return m_options;
}

QString UpgradePipeline::label(int type)
{
    return ManualUpgrade::label(type);
}

bool UpgradePipeline::package_matches(const QString& path, const QString& serial)
{
    return ManualUpgrade::package_matches(path, serial);
}

void UpgradePipeline::clear_state()
{
    {
        QMutexLocker lock(&m_mutexUpgradeStatus);
        m_mapUpgradeStatus.clear();
    }
    {
        QMutexLocker lock(&m_mutexCursor);
        m_preTestInfo = PreTestInfo();
    }
    {
        QMutexLocker lock(&m_mutexRows);
        m_rowSerials.clear();
        m_nRowCount = 0;
        m_nRemovedRows = 0;
    }
    m_mapDevice.clear();
    m_map_need_deleted.clear();
    m_preTestDevice = PUBLIC_SearchDeviceInfo();
}

void UpgradePipeline::start()
{
    // A second start while running keeps the current run, with its maps and rows.
    if (m_bExecuting)
        return;
    clear_state();
    // A new flag object rather than a reset of the old one: steps of the earlier run hold the old
    // pointer, which stays set, so they remain cancelled.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    // Steps launched earlier compare their run number with this one and find it stale.
    ++m_nRun;
    m_bExecuting = true;
    qDebug() << "m_bExecuting:" << true;
}

void UpgradePipeline::stop()
{
    // exchange yields the previous state, so only a real change from running to stopped is logged.
    // Once m_bExecuting is false, pause loops end and write_row and send_modify do nothing.
    const bool wasExecuting = m_bExecuting.exchange(false);
    m_cancel->store(true);
    ++m_nRun;
    {
        QMutexLocker lock(&m_mutexSteps);
        // Every waiting pause wakes at once, sees m_bExecuting false and returns false.
        m_wake.wakeAll();
        QDeadlineTimer deadline(kStopWaitMs);
        // If the deadline passes with steps still at work, the state is cleared anyway; their
        // later stores fail the run check, and the destructor still waits for them.
        while (m_nActiveSteps > 0 && !deadline.hasExpired())
            m_idle.wait(&m_mutexSteps, deadline);
        if (m_nActiveSteps > 0)
            qWarning() << "pipeline stop:" << m_nActiveSteps << "steps still at work";
    }
    clear_state();
    if (wasExecuting)
        qDebug() << "m_bExecuting:" << false;
}

bool UpgradePipeline::pause(int ms)
{
    QMutexLocker lock(&m_mutexSteps);
    QDeadlineTimer deadline(ms);
    // Only stop's wakeAll ends the wait early; a spurious wake loops back while time remains. With
    // ms 0 the deadline has already expired, so the running flag is returned at once.
    while (m_bExecuting && !deadline.hasExpired())
        m_wake.wait(&m_mutexSteps, deadline);
    return m_bExecuting;
}

UpgradeStatus UpgradePipeline::take_status(const QString& serialNo, int row) const
{
    QMutexLocker lock(&m_mutexUpgradeStatus);
    const auto it = m_mapUpgradeStatus.constFind(serialNo);
    if (it != m_mapUpgradeStatus.constEnd())
        return it.value();
    // No entry: a fresh status carrying the caller's row is returned, and nothing is inserted.
    UpgradeStatus status;
    status.row = row;
    return status;
}

void UpgradePipeline::store_status(const QString& serialNo, const UpgradeStatus& status, quint64 run)
{
    bool changed = false;
    {
        QMutexLocker lock(&m_mutexUpgradeStatus);
        // Checked under the mutex clear_state also takes, so a step of a stopped run cannot put an
        // entry back after the clear.
        if (run != m_nRun.load())
            return;
        const auto it = m_mapUpgradeStatus.constFind(serialNo);
        // A first entry counts as a change only when it is past New; otherwise the status numbers
        // are compared, so a store that only flips busy emits nothing.
        changed = it == m_mapUpgradeStatus.constEnd() ? status.status != New : it->status != status.status;
        m_mapUpgradeStatus.insert(serialNo, status);
    }
    if (changed) {
        // Values are captured rather than referenced: the emit may run later on the owning thread.
        notify([this, row = status.row, serialNo, state = status.status, ip = status.assignedIp] {
            emit sig_status_changed(row, serialNo, state, ip);
        });
    }
}

void UpgradePipeline::notify(std::function<void()> emitter)
{
    // Steps report from pool threads: the pipeline's own thread emits for
    // them, so receivers get each report in order, and no two threads ever
    // emit through the same connection at once.
    if (QThread::currentThread() == thread())
        emitter();
    else
        QMetaObject::invokeMethod(this, std::move(emitter), Qt::QueuedConnection);
}

UpgradeStatus UpgradePipeline::upgrade_status(const QString& serialNo) const
{
    return take_status(serialNo, 0);
}

bool UpgradePipeline::has_status(const QString& serialNo) const
{
    QMutexLocker lock(&m_mutexUpgradeStatus);
    return m_mapUpgradeStatus.contains(serialNo);
}

PreTestInfo UpgradePipeline::pre_test_info() const
{
    QMutexLocker lock(&m_mutexCursor);
    return m_preTestInfo;
}

int UpgradePipeline::removed_rows() const
{
    QMutexLocker lock(&m_mutexRows);
    return m_nRemovedRows;
}

QStringList UpgradePipeline::table_serials() const
{
    QMutexLocker lock(&m_mutexRows);
    return m_rowSerials;
}

int UpgradePipeline::table_row(int row) const
{
    QMutexLocker lock(&m_mutexRows);
    // Rows keep the number they got when added; removals from the top shift them, e.g. row 12 with
    // 3 rows removed is table row 9.
    const int tableRow = row - m_nRemovedRows;
    return tableRow >= 0 && tableRow < m_rowSerials.size() ? tableRow : -1;
}

int UpgradePipeline::active_steps() const
{
    QMutexLocker lock(&m_mutexSteps);
    return m_nActiveSteps;
}

void UpgradePipeline::set_row_state(int row, const QString& text)
{
    write_row(row, text);
}

void UpgradePipeline::write_row(int row, const QString& text)
{
    if (!m_bExecuting)
        return;
    QString serial;
    {
        QMutexLocker lock(&m_mutexRows);
        const int tableRow = row - m_nRemovedRows;
        if (tableRow < 0 || tableRow >= m_rowSerials.size())
            return; // removed from the top meanwhile
        serial = m_rowSerials.at(tableRow);
    }
    const UpgradeStatus status = take_status(serial, row);
    notify([this, row, text, serial, state = status.status, ip = status.assignedIp] {
        emit sig_update_table_item_state(row, text);
        emit sig_device_state(row, serial, state, text, ip);
    });
}

void UpgradePipeline::send_modify(const AutoModifyIp& request)
{
    // set_modify_sender can replace m_sender; an empty one sends nothing.
    if (m_bExecuting && m_sender)
        m_sender(request);
}

void UpgradePipeline::launch(int row, const PUBLIC_SearchDeviceInfo& record)
{
    {
        // Busy from now on, not only once a pool thread took the step: the
        // next reply of the same search must not start a second one.
        QMutexLocker lock(&m_mutexUpgradeStatus);
        // operator[] inserts a default entry for an unseen serial. The row is written only into a
        // fresh New entry, so a relaunch keeps the row the device got first.
        UpgradeStatus& status = m_mapUpgradeStatus[record.serialNo];
        if (status.row == 0 && status.status == New)
            status.row = row;
        status.busy = true;
    }
    {
        QMutexLocker lock(&m_mutexSteps);
        // Counted before the pool picks the step up, so stop and the destructor also wait for
        // steps still queued.
        ++m_nActiveSteps;
    }
    const quint64 run = m_nRun.load();
    // A copy of the shared flag: a later start replaces m_cancel, but this step keeps the flag of
    // its own run.
    const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    QtConcurrent::run(QThreadPool::globalInstance(), [this, row, record, run, cancel] {
        {
            // A stop cancels whatever the step has in flight; a step queued
            // behind a stop does nothing at all.
            HttpRequestUtils::CancelScope scope(cancel.get());
            if (!cancel->load() && run == m_nRun.load())
                step(row, record, run);
        }
        // The count drops only after the cancel scope has ended, so the destructor cannot finish
        // while the step still uses this object.
        QMutexLocker lock(&m_mutexSteps);
        if (--m_nActiveSteps == 0)
            m_idle.wakeAll();
    });
}

void UpgradePipeline::upgrade_device(int row, PUBLIC_SearchDeviceInfo record)
{
    // Runs step synchronously on the calling thread with the current run, without launch's busy
    // marking or step count.
    step(row, record, m_nRun.load());
}

void UpgradePipeline::slot_search_device_info(const PUBLIC_SearchDeviceInfo& record)
{
    if (!m_bExecuting || !record.deviceType.contains(QLatin1String("IPC")) || record.serialNo.isEmpty() ||
        record.localIp.isEmpty())
        return;
    // A modify-IP reply only repeats the address that was asked for; a device
    // has its new address once it answers a search from there.
    if (record.msgType == kModifyReply)
        return;
    const QString& serial = record.serialNo;
    // A finished device that is still connected is not taken in again
    // before it is forgotten.
    if (m_map_need_deleted.contains(serial))
        return;

    // An unseen serial gets the next row and an immediate step.
    if (!m_mapDevice.contains(serial)) {
        int row = 0;
        {
            QMutexLocker lock(&m_mutexRows);
            // Row numbers only grow within a run and are never reused, even after top rows are
            // removed.
            row = m_nRowCount++;
            m_rowSerials.append(serial);
        }
        PUBLIC_SearchDeviceInfo stored = record;
        stored.reserved = row;
        m_mapDevice.insert(serial, stored);
        emit sig_row_added(row, serial);
        emit sig_device_state(row, serial, New, T("Public.Normal"), QString());
        // The first device becomes the cursor's device at once; its time stays 0 until its step
        // reaches Ready.
        if (row == 0) {
            QMutexLocker lock(&m_mutexCursor);
            m_preTestInfo.row = 0;
            m_preTestInfo.serialNo = serial;
        }
        launch(row, stored);
        return;
    }
    // Without an entry, the device is not relaunched from here.
    if (!has_status(serial))
        return;
    const UpgradeStatus status = upgrade_status(serial);
    PUBLIC_SearchDeviceInfo current = record;
    current.reserved = status.row;
    m_mapDevice[serial].localIp = record.localIp;

    if (status.busy) {
        // Still being upgraded: a device the cursor waits for is not given up.
        QMutexLocker lock(&m_mutexCursor);
        // Refreshing the time keeps the 60-second timeout of the Ready branch from skipping a
        // device that is still being worked on.
        if (m_preTestInfo.serialNo == serial && m_preTestInfo.time != 0)
            m_preTestInfo.time = now_seconds();
        return;
    }
    switch (status.status) {
    // A failed device under the cursor is skipped, unless a test is running; the search that
    // reports it moves the cursor.
    case Failed:
        if (!testing() && pre_test_info().serialNo == serial) {
            qDebug() << "pretest device has Upgraded failed, next" << serial;
            pretest_info_next();
        }
        break;
    case Readdressing:
        // Showing up at its assigned address means the modify-IP worked; the next step goes on to
        // the uploads.
        if (record.localIp == status.assignedIp) {
            write_row(status.row, T("Tips.ModifyIpSuccess"));
            launch(status.row, current);
        }
        break;
    case Ready: {
        if (record.localIp != status.assignedIp)
            break;
        if (!status.ipReported) {
            UpgradeStatus changed = status;
            changed.ipReported = 1;
            store_status(serial, changed, m_nRun.load());
            write_row(status.row, T("Tips.ModifyIpSuccess"));
        }
        if (testing())
            break;
        const PreTestInfo cursor = pre_test_info();
        // A time of 0 means the cursor's device is not Ready yet, or the cursor holds no device.
        if (cursor.serialNo.isEmpty() || cursor.time == 0)
            break;
        if (cursor.serialNo != serial) {
            // Another device answered while the cursor's device stayed silent for more than 60 s
            // (e.g. time 1000, now 1061), so the cursor moves on.
            if (now_seconds() - cursor.time > kCursorTimeoutSeconds) {
                qDebug().noquote() << cursor.serialNo + QStringLiteral(" more than 60s no searched");
                pretest_info_next();
            }
            break;
        }
        m_preTestDevice = current;
        emit sig_test_device(current);
        break;
    }
    default: // New, ConfigDue, AddressCheckDue
        // The remaining states continue their chain with another step.
        launch(status.row, current);
        break;
    }
}

void UpgradePipeline::step(int row, PUBLIC_SearchDeviceInfo record, quint64 run)
{
    // Advances one device through as many states as one pass allows: New sends the modify-IP and
    // returns, Readdressing uploads the firmware, ConfigDue uploads the package, and
    // AddressCheckDue checks the address. The pass ends in Ready, Failed or a state left for the
    // next relaunch. Busy is set at the start and cleared at the end, and each store is dropped if
    // the run changed.
    const QString serial = record.serialNo;
    UpgradeStatus status = take_status(serial, row);
    qDebug() << "No:" << row << serial << "status:" << status.status;
    status.busy = true;
    store_status(serial, status, run);
    const Options options = this->options();

    bool proceed = true;
    if (status.status == New) {
        status.status = Readdressing;
        store_status(serial, status, run);
        if (record.netType != 1)
            write_row(status.row, T("Tips.ModifyingIp"));
        const AutoModifyIp request =
            m_addressing.device_auto_modify_ip(record, status.assignedIp, m_bExecuting ? m_localAddress() : QString());
        if (request.send) {
            send_modify(request);
            proceed = false; // the device shows up again at its new address
        } else {
            write_row(status.row, T("Tips.NoModifyIp"));
            qDebug() << "No Modify Ip";
        }
    }
    if (proceed && status.status == Readdressing) {
        // With no assigned address the pass ends here, and the device stays Readdressing.
        if (status.assignedIp.isEmpty()) {
            qDebug() << "other thread is modifying ip";
            proceed = false;
        } else if (options.firmware && !options.firmwarePath.isEmpty()) {
            if (upload_file(status.row, record, options.firmwarePath, Firmware, 0)) {
                status.firmwareResult = 1;
                status.status = FirmwareUploaded;
            } else {
                qDebug() << "upgrade failed!";
                status.status = Failed;
            }
        } else {
            status.status = ConfigDue;
        }
    }
    // Reached in the same pass right after a package upload, kConfigSettleMs later, or on a later
    // relaunch.
    if (proceed && status.status == AddressCheckDue) {
        if (record.localIp != status.assignedIp) {
            const AutoModifyIp request = m_addressing.device_auto_modify_ip(
                record, status.assignedIp, m_bExecuting ? m_localAddress() : QString());
            if (!request.send) {
                status.ipReported = 1;
                write_row(status.row, T("Tips.NoModifyIp"));
                qDebug() << "No Modify Ip 2";
            } else {
                send_modify(request);
                // Gives the device time to take the new address; the pass goes on to Ready either
                // way.
                pause(kReaddressWaitMs);
            }
        }
        status.status = Ready;
    }
    if (proceed && status.status == ConfigDue) {
        if (options.configPackage && !options.configPackagePath.isEmpty()) {
            if (package_matches(options.configPackagePath, serial)) {
                if (upload_file(status.row, record, options.configPackagePath, ConfigPackage,
                                options.lockConfig ? 1 : 0)) {
                    status.configResult = 1;
                    status.status = AddressCheckDue;
                    pause(kConfigSettleMs);
                } else {
                    qDebug() << "upgrade config failed!";
                    status.status = Failed;
                }
            } else {
                // configResult 2 marks a package that does not match this serial; 1 marks a
                // successful upload.
                status.configResult = 2;
                write_row(status.row, T("Tips.ConfigPackageMismatch"));
                qDebug() << "config match failed" << serial << options.configPackagePath.section(QLatin1Char('/'), -1);
                status.status = Failed;
            }
        } else {
            status.status = AddressCheckDue;
        }
    }

    {
        QMutexLocker lock(&m_mutexCursor);
        // Only the cursor's own row matters, and only for the current run.
        if (run == m_nRun.load() && m_preTestInfo.row == status.row) {
            if (status.status == Ready) {
                qDebug() << "ready!" << status.row << serial;
                m_preTestInfo.serialNo = serial;
                m_preTestInfo.time = now_seconds();
            } else if (status.status == Failed) {
                qDebug().noquote() << QStringLiteral("[%1][%2] skip test, next [%3][%4]")
                                          .arg(status.row)
                                          .arg(serial, m_preTestInfo.serialNo)
                                          .arg(m_preTestInfo.row);
            } else if (m_preTestInfo.time != 0) {
                // The device is getting on: the 60 seconds count from here.
                m_preTestInfo.time = now_seconds();
            }
        }
    }
    // The firmware reboot makes the device appear again in a later search, which relaunches it
    // straight into the package upload.
    if (status.status == FirmwareUploaded)
        status.status = ConfigDue;
    status.busy = false;
    store_status(serial, status, run);
    qDebug() << "exit";
}

bool UpgradePipeline::upload_file(int row, const PUBLIC_SearchDeviceInfo& record, const QString& path, int type,
                                  int lock)
{
    const QString tag = label(type);
    const bool firmware = type != ConfigPackage;
    DeviceServer* server = DeviceServer::instance();
    const QString ip = record.localIp;
    const int port = record.httpPort;
    // A stop during this first delay fails the upload before anything is sent.
    if (!pause(kUploadDelayMs))
        return false;

    if (firmware) {
        bool freed = false;
        // Up to kFreeAttempts calls to sys_update_free about a second apart; with 7 attempts the
        // last one comes at least 6 s in.
        for (int attempt = 1; attempt <= kFreeAttempts && m_bExecuting; ++attempt) {
            freed = server->sys_update_free(ip, port);
            if (freed || attempt == kFreeAttempts || !pause(kFreeRetryMs))
                break;
        }
        if (!m_bExecuting)
            return false;
        if (!freed) {
            qDebug() << "free failed";
            write_row(row, tag + T("Tips.FreeMemoryFailed"));
            return false;
        }
    }

    write_row(row, tag + T("Tips.StartUpload"));
    if (!server->upload_file(ip, port, path, type, lock)) {
        if (m_bExecuting)
            write_row(row, tag + T("Tips.UploadFileFailed"));
        return false;
    }

    if (firmware) {
        int misses = 0;
        // -1 polls count as misses, consecutive or not, and more than kMaxProgressMisses of them
        // fail the upload. Reaching kMaxProgressPolls polls also fails it, which takes at least 30
        // minutes at one poll per second.
        for (int poll = 0;; ++poll) {
            if (!m_bExecuting)
                return false;
            const int progress = server->get_progress(ip, port);
            if (!m_bExecuting)
                return false;
            if (progress == -1) {
                if (++misses > kMaxProgressMisses) {
                    write_row(row, tag + T("Tips.UploadFailed"));
                    return false;
                }
            } else {
                write_row(row, QStringLiteral("%1%2%").arg(tag).arg(progress));
                if (progress >= 100)
                    break;
            }
            if (poll + 1 >= kMaxProgressPolls) {
                write_row(row, tag + T("Tips.UploadFailed"));
                return false;
            }
            if (!pause(kProgressPollMs))
                return false;
        }
    }

    write_row(row, tag + T("Tips.UploadSuccess"));
    // The upload counts as done even if the camera keeps answering after the reboot request.
    if (m_bExecuting) {
        server->reboot(ip, port);
        wait_until_down(ip, port);
    }
    return true;
}

bool UpgradePipeline::wait_until_down(const QString& ip, int port)
{
    // A camera may go on answering for a while after it was told to reboot.
    // Its reports meanwhile are not its return: the step, which keeps the
    // camera busy, ends only once the camera has gone down.
    QElapsedTimer waited;
    waited.start();
    // Probes every kRebootDownPollMs until kRebootDownWaitMs have passed, about 150 probes at 200
    // ms over 30 s.
    while (waited.elapsed() < kRebootDownWaitMs) {
        // A connection, not a request: a camera answering with an error is not
        // down, and a probe must not count among the camera's requests.
        if (!DeviceServer::http_port_open(ip, port))
            return true;
        if (!pause(kRebootDownPollMs))
            return false;
    }
    qDebug() << ip << "still answers" << kRebootDownWaitMs << "ms after its reboot was asked for";
    return false;
}

void UpgradePipeline::pretest_info_next()
{
    PreTestInfo cursor = pre_test_info();
    // The device just left goes on the deletion list, so its later searches are ignored until it
    // is pruned.
    if (!cursor.serialNo.isEmpty())
        m_map_need_deleted.insert(cursor.serialNo, now_seconds());
    ++cursor.row;

    QString removed;
    QString next;
    int removedRows = 0;
    {
        QMutexLocker lock(&m_mutexRows);
        // At most one top row goes per advance, once more than kMaxRowsAboveCursor rows lie above
        // the cursor. e.g. cursor row 11 with none removed: 11 > 10, the first row goes, and table
        // row 10 holds the next device.
        if (cursor.row - m_nRemovedRows > kMaxRowsAboveCursor && !m_rowSerials.isEmpty()) {
            removed = m_rowSerials.takeFirst();
            qDebug() << "removeRow" << m_nRemovedRows << removed;
            ++m_nRemovedRows;
        }
        removedRows = m_nRemovedRows;
        const int tableRow = cursor.row - m_nRemovedRows;
        if (tableRow >= 0 && tableRow < m_rowSerials.size())
            next = m_rowSerials.at(tableRow);
    }
    if (!removed.isEmpty()) {
        {
            QMutexLocker lock(&m_mutexUpgradeStatus);
            m_mapUpgradeStatus.remove(removed);
        }
        m_mapDevice.remove(removed);
        emit sig_top_row_removed(removed);
    }
    // With no device at the cursor's row yet, the cursor waits there. A device added later at that
    // row takes it over when its step reaches Ready.
    if (!next.isEmpty()) {
        cursor.serialNo = next;
        cursor.time = now_seconds();
    } else {
        qDebug() << "m_preTestInfo be empty!" << cursor.row << removedRows;
        cursor.serialNo.clear();
        cursor.time = 0;
    }
    {
        QMutexLocker lock(&m_mutexCursor);
        m_preTestInfo = cursor;
    }
    qDebug().noquote()
        << QStringLiteral("preTestInfo:[%1][%2][%3]").arg(cursor.row).arg(cursor.serialNo).arg(cursor.time);
}

void UpgradePipeline::end_test_turn()
{
    // Ignored unless a test is in progress; clearing m_preTestDevice ends testing() before the
    // cursor moves.
    if (!m_bExecuting || !testing())
        return;
    m_preTestDevice = PUBLIC_SearchDeviceInfo();
    pretest_info_next();
}

void UpgradePipeline::slot_timer_delete_map_device()
{
    const qint64 now = now_seconds();
    for (auto it = m_map_need_deleted.begin(); it != m_map_need_deleted.end();) {
        // Entries at least kPruneSeconds (300 s) old are forgotten. With their record gone, the
        // device's next search makes it a new row.
        if (now - it.value() >= kPruneSeconds) {
            const QString serial = it.key();
            it = m_map_need_deleted.erase(it);
            {
                QMutexLocker lock(&m_mutexUpgradeStatus);
                m_mapUpgradeStatus.remove(serial);
            }
            m_mapDevice.remove(serial);
            qDebug().noquote() << serial + QStringLiteral("be deleted in m_map_need_deleted");
            emit sig_device_deleted(serial);
        } else {
            ++it;
        }
    }
}
