/*
 * Joins one StationTurn to one UpgradePipeline and keeps a DeviceSummary for each row the pipeline
 * reports. Discovery records arrive on the engine's thread and are queued onto the pipeline. The
 * pipeline's status signals update the summaries, and its sig_test_device sets the current row and
 * serial, which the turn's later records, results and end are matched against. Turn signals are
 * dropped unless the pipeline is executing. start() clears the summaries and stop() undoes start()
 * in the opposite order.
 */
#include "pipelinestation.h"

#include "deviceserver.h"
#include "loginsequence.h"
#include "stationturn.h"
#include "testitems.h"

#include <QDebug>
#include <QTimer>

namespace {
// user is the pipeline handed to start_search_device. info is captured by value, so the record
// outlives this call.
void search_device_callback(PUBLIC_SearchDeviceInfo info, void* user)
{
    // Called on the discovery engine's thread: the pipeline takes records on its own.
    if (auto* pipeline = static_cast<UpgradePipeline*>(user)) {
        QMetaObject::invokeMethod(
            pipeline, [pipeline, info] { pipeline->slot_search_device_info(info); }, Qt::QueuedConnection);
    }
}
} // namespace

PipelineStation::PipelineStation(QObject* parent, AutoAddressing::Probe probe, StationTurn* turn)
    : QObject(parent), m_pTurn(turn ? turn : new StationTurn(this)),
      m_pPipeline(new UpgradePipeline(this, std::move(probe))), m_pPruneTimer(new QTimer(this))
{
    // Registered by name so DeviceSummary can travel through queued signal connections.
    qRegisterMetaType<PipelineStation::DeviceSummary>("PipelineStation::DeviceSummary");

    connect(m_pTurn, &StationTurn::sig_result_line, this, [this](const ResultLine& line) {
        if (running())
            emit sig_result_line(line);
    });
    connect(m_pTurn, &StationTurn::sig_record, this, [this](const TestRecord& record) {
        if (!running())
            return;
        // A record goes to the first device whose serial matches, ignoring case. A record without
        // a serial goes to the current row. A record that matches no device is still emitted.
        // failed only ever turns on: a later passing verdict does not clear it.
        for (DeviceSummary& device : m_devices) {
            if (device.serialNo.compare(record.serialNumber, Qt::CaseInsensitive) == 0 ||
                (record.serialNumber.isEmpty() && device.row == m_nCurrentRow)) {
                device.records.append(record);
                device.failed = device.failed || record.verdict == QLatin1String(TestRecord::kFail);
                break;
            }
        }
        emit sig_record(record);
    });
    connect(m_pTurn->run(), &AutoTestRun::sig_finished, this, [this](bool stopped) {
        // A stopped run, or a row that is not summarised, does not count as tested.
        if (running() && !stopped && m_devices.contains(m_nCurrentRow))
            m_devices[m_nCurrentRow].tested = true;
    });
    connect(m_pTurn->login(), &LoginSequence::sig_login_failed, this, [this] {
        // device() creates the summary if this row was not yet seen.
        if (running() && m_pPipeline->testing())
            device(m_nCurrentRow, m_strCurrentSerial).failed = true;
    });
    connect(m_pTurn, &StationTurn::sig_turn_ended, this, &PipelineStation::on_turn_ended);

    connect(m_pPipeline, &UpgradePipeline::sig_device_state, this, &PipelineStation::on_device_state);
    connect(m_pPipeline, &UpgradePipeline::sig_status_changed, this, &PipelineStation::on_status_changed);
    connect(m_pPipeline, &UpgradePipeline::sig_test_device, this, &PipelineStation::test_device);

    // While running, the pipeline prunes its device map once a minute.
    m_pPruneTimer->setInterval(kPruneTimerMs);
    connect(m_pPruneTimer, &QTimer::timeout, m_pPipeline, &UpgradePipeline::slot_timer_delete_map_device);
}

PipelineStation::~PipelineStation()
{
    stop();
}

TestItems* PipelineStation::items() const
{
    return m_pTurn->items();
}

void PipelineStation::set_selection(const AutoTestRun::Selection& selection)
{
    m_pTurn->run()->set_selection(selection);
}

void PipelineStation::set_options(const UpgradePipeline::Options& options)
{
    m_pPipeline->set_options(options);
}

void PipelineStation::start()
{
    if (running())
        return;
    // Cleared before sig_started, so a listener that reads summary() then sees nothing from the
    // previous run.
    m_devices.clear();
    m_nCurrentRow = -1;
    m_strCurrentSerial.clear();
    emit sig_started();
    // Whatever the station showed before is left.
    m_pTurn->leave();
    DeviceServer::instance()->end_session();
    m_pPipeline->start();
    // The turn gets the pipeline only after leave(), so the turn ended by leave() fails
    // on_turn_ended's pipeline() check and is not counted.
    m_pTurn->set_pipeline(m_pPipeline);
    DeviceServer::instance()->start_search_device(QString(), search_device_callback, m_pPipeline);
    m_pPruneTimer->start();
}

void PipelineStation::stop()
{
    if (!running())
        return;
    m_pPruneTimer->stop();
    // The pipeline is taken from the turn before leave(), for the same reason as in start().
    m_pTurn->set_pipeline(nullptr);
    m_pTurn->leave();
    // The steps end before the discovery engine they send through goes.
    m_pPipeline->stop();
    DeviceServer* server = DeviceServer::instance();
    server->stop_search_device();
    server->end_session();
}

PipelineStation::DeviceSummary& PipelineStation::device(int row, const QString& serialNo)
{
    // operator[] inserts a default summary for an unseen row. An empty serial keeps the serial
    // already known.
    DeviceSummary& device = m_devices[row];
    device.row = row;
    if (!serialNo.isEmpty())
        device.serialNo = serialNo;
    return device;
}

void PipelineStation::on_device_state(int row, const QString& serialNo, int status, const QString& text,
                                      const QString& ip)
{
    DeviceSummary& entry = device(row, serialNo);
    entry.status = status;
    entry.text = text;
    if (!ip.isEmpty())
        entry.ip = ip;
    emit sig_device_changed(entry);
}

void PipelineStation::on_status_changed(int row, const QString& serialNo, int status, const QString& ip)
{
    DeviceSummary& entry = device(row, serialNo);
    entry.status = status;
    if (!ip.isEmpty())
        entry.ip = ip;
    // ready and done only ever turn on. The results only rise through qMax: a stored firmware
    // result of 2 stays 2 when the pipeline later reports 1.
    entry.ready = entry.ready || status == UpgradePipeline::Ready;
    entry.done = entry.done || status == UpgradePipeline::Failed;
    const UpgradeStatus known = m_pPipeline->upgrade_status(serialNo);
    entry.firmwareResult = qMax(entry.firmwareResult, known.firmwareResult);
    entry.configResult = qMax(entry.configResult, known.configResult);
    emit sig_device_changed(entry);
}

void PipelineStation::test_device(const PUBLIC_SearchDeviceInfo& record)
{
    // The record's reserved field carries its pipeline row.
    m_nCurrentRow = record.reserved;
    m_strCurrentSerial = record.serialNo;
    device(m_nCurrentRow, record.serialNo).ready = true;
    m_pTurn->begin(record, m_nCurrentRow);
}

void PipelineStation::on_turn_ended()
{
    // Only a device's own turn: not the station left at start or stop.
    if (!running() || !m_pTurn->pipeline() || !m_devices.contains(m_nCurrentRow))
        return;
    qDebug() << "turn over:" << m_strCurrentSerial;
    m_devices[m_nCurrentRow].done = true;
    emit sig_device_changed(m_devices[m_nCurrentRow]);
}

QList<PipelineStation::DeviceSummary> PipelineStation::summary() const
{
    // QMap returns its values in ascending key order, which is row order.
    return m_devices.values();
}
