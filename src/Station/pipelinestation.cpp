#include "pipelinestation.h"

#include "deviceserver.h"
#include "loginsequence.h"
#include "stationwait.h"
#include "testitems.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace {
void search_device_callback(PUBLIC_SearchDeviceInfo info, void* user)
{
    // Called on the discovery engine's thread: the pipeline takes records on its own.
    if (auto* pipeline = static_cast<UpgradePipeline*>(user)) {
        QMetaObject::invokeMethod(
            pipeline, [pipeline, info] { pipeline->slot_search_device_info(info); }, Qt::QueuedConnection);
    }
}
} // namespace

PipelineStation::PipelineStation(QObject* parent, AutoAddressing::Probe probe)
    : QObject(parent), m_pWait(new StationWait(this)), m_pItems(new TestItems(this)),
      m_pLogin(new LoginSequence(m_pItems, this)), m_pRun(new AutoTestRun(m_pItems, m_pWait, this)),
      m_pPipeline(new UpgradePipeline(this, std::move(probe))), m_pPruneTimer(new QTimer(this))
{
    qRegisterMetaType<PipelineStation::DeviceSummary>("PipelineStation::DeviceSummary");
    m_pItems->set_wait(m_pWait);

    connect(m_pItems, &TestItems::sig_result_line, this, &PipelineStation::sig_result_line);
    connect(m_pLogin, &LoginSequence::sig_result_line, this, &PipelineStation::sig_result_line);
    connect(m_pRun, &AutoTestRun::sig_result_line, this, &PipelineStation::sig_result_line);
    auto keep = [this](const TestRecord& record) {
        for (DeviceSummary& device : m_devices) {
            if (device.serialNo.compare(record.serialNumber, Qt::CaseInsensitive) == 0 ||
                (record.serialNumber.isEmpty() && device.row == m_nCurrentRow)) {
                device.records.append(record);
                device.failed = device.failed || record.verdict == QLatin1String(TestRecord::kFail);
                break;
            }
        }
        emit sig_record(record);
    };
    connect(m_pItems, &TestItems::sig_record, this, keep);
    connect(m_pLogin, &LoginSequence::sig_record, this, keep);
    connect(m_pRun, &AutoTestRun::sig_update_table_item_state, m_pPipeline, &UpgradePipeline::set_row_state);
    connect(m_pRun, &AutoTestRun::sig_finished, this, [this](bool stopped) {
        if (!stopped && m_devices.contains(m_nCurrentRow))
            m_devices[m_nCurrentRow].tested = true;
    });
    connect(m_pLogin, &LoginSequence::sig_login_succ, this, &PipelineStation::on_login_succ);
    connect(m_pLogin, &LoginSequence::sig_login_failed, this, &PipelineStation::on_login_failed);

    connect(m_pPipeline, &UpgradePipeline::sig_device_state, this, &PipelineStation::on_device_state);
    connect(m_pPipeline, &UpgradePipeline::sig_status_changed, this, &PipelineStation::on_status_changed);
    connect(m_pPipeline, &UpgradePipeline::sig_test_device, this, &PipelineStation::test_device);
    connect(DeviceServer::instance(), &DeviceServer::sig_device_offline, this, &PipelineStation::on_device_offline);

    m_pPruneTimer->setInterval(kPruneTimerMs);
    connect(m_pPruneTimer, &QTimer::timeout, m_pPipeline, &UpgradePipeline::slot_timer_delete_map_device);
}

PipelineStation::~PipelineStation()
{
    stop();
}

void PipelineStation::set_selection(const AutoTestRun::Selection& selection)
{
    m_pRun->set_selection(selection);
}

void PipelineStation::set_options(const UpgradePipeline::Options& options)
{
    m_pPipeline->set_options(options);
}

void PipelineStation::start()
{
    if (running())
        return;
    m_devices.clear();
    m_nCurrentRow = -1;
    m_strCurrentSerial.clear();
    ++m_nTurn;
    m_pPipeline->start();
    m_pRun->set_pipeline(true, -1);
    DeviceServer::instance()->start_search_device(QString(), search_device_callback, m_pPipeline);
    m_pPruneTimer->start();
}

void PipelineStation::stop()
{
    if (!running())
        return;
    ++m_nTurn;
    m_pPruneTimer->stop();
    if (m_pRun->running())
        m_pRun->slot_click_start_auto_test(true);
    m_pRun->set_pipeline(false, -1);
    m_pLogin->clear();
    // The steps end before the discovery engine they send through goes.
    m_pPipeline->stop();
    DeviceServer* server = DeviceServer::instance();
    server->stop_search_device();
    server->end_session();
}

PipelineStation::DeviceSummary& PipelineStation::device(int row, const QString& serialNo)
{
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
    entry.ready = entry.ready || status == UpgradePipeline::Ready;
    entry.done = entry.done || status == UpgradePipeline::Failed;
    const UpgradeStatus known = m_pPipeline->upgrade_status(serialNo);
    entry.firmwareResult = qMax(entry.firmwareResult, known.firmwareResult);
    entry.configResult = qMax(entry.configResult, known.configResult);
    emit sig_device_changed(entry);
}

void PipelineStation::test_device(const PUBLIC_SearchDeviceInfo& record)
{
    ++m_nTurn;
    m_nCurrentRow = record.reserved;
    m_strCurrentSerial = record.serialNo;
    m_pRun->set_pipeline(true, m_nCurrentRow);
    device(m_nCurrentRow, record.serialNo).ready = true;
    m_pLogin->login(record);
}

void PipelineStation::on_login_succ()
{
    const quint64 turn = m_nTurn;
    if (!m_pLogin->query_information() || turn != m_nTurn)
        return;
    m_pRun->slot_click_start_auto_test(true);
}

void PipelineStation::on_login_failed(const QString& text)
{
    if (!running())
        return;
    device(m_nCurrentRow, m_strCurrentSerial).failed = true;
    m_pPipeline->set_row_state(m_nCurrentRow, text);
    const quint64 turn = m_nTurn;
    QTimer::singleShot(kLoginFailureTurnMs, this, [this, turn] {
        if (turn == m_nTurn)
            end_turn();
    });
}

void PipelineStation::on_device_offline()
{
    if (!running() || !m_pPipeline->testing())
        return;
    qDebug() << "device offline:" << m_strCurrentSerial;
    end_turn();
}

void PipelineStation::end_turn()
{
    ++m_nTurn;
    if (m_devices.contains(m_nCurrentRow)) {
        m_devices[m_nCurrentRow].done = true;
        emit sig_device_changed(m_devices[m_nCurrentRow]);
    }
    m_pRun->device_gone();
    m_pLogin->clear();
    m_pPipeline->end_test_turn();
}

QList<PipelineStation::DeviceSummary> PipelineStation::summary() const
{
    return m_devices.values();
}
