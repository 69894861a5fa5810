#include "stationrecorder.h"

#include "pipelinestation.h"
#include "stationturn.h"
#include "upgradepipeline.h"

#include <QSysInfo>

StationRecorder::StationRecorder(QObject* parent) : QObject(parent), m_strStation(default_station())
{
    qRegisterMetaType<LineRecord>("LineRecord");
}

QString StationRecorder::default_station()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("station") : host;
}

QString StationRecorder::model_of(const PUBLIC_SearchDeviceInfo& camera)
{
    if (camera.subType.isEmpty())
        return camera.deviceType;
    if (camera.deviceType.isEmpty())
        return camera.subType;
    return camera.deviceType + QLatin1Char('/') + camera.subType;
}

void StationRecorder::set_station(const QString& station)
{
    m_strStation = station.trimmed().isEmpty() ? default_station() : station.trimmed();
}

void StationRecorder::watch(StationTurn* turn)
{
    connect(turn, &StationTurn::sig_turn_begun, this, &StationRecorder::begin_turn);
    connect(turn, &StationTurn::sig_record, this, [this](const TestRecord& record) {
        // What the camera itself reported outranks what discovery said.
        if (record.item == QLatin1String("Version") && !record.value.isEmpty())
            m_context.firmware = record.value;
        if (record.item == QLatin1String("SerialNumber") && !record.value.isEmpty())
            m_strSerial = record.value;
        LineRecord line = LineRecord::from_test_record(record, m_context);
        if (line.serialNumber.isEmpty())
            line.serialNumber = m_strSerial;
        if (line.mac.isEmpty())
            line.mac = m_strMac;
        add(line);
    });
}

void StationRecorder::watch(PipelineStation* pipeline)
{
    connect(pipeline, &PipelineStation::sig_device_changed, this, [this](const PipelineStation::DeviceSummary& device) {
        const bool ready = device.status == UpgradePipeline::Ready;
        if (!ready && device.status != UpgradePipeline::Failed)
            return;
        // A row ends once; a device found again gets a row of its own.
        if (m_pipelineEnds.value(device.row, -1) == device.status)
            return;
        m_pipelineEnds.insert(device.row, device.status);
        TestRecord record;
        record.time = QDateTime::currentDateTime();
        record.serialNumber = device.serialNo;
        record.item = QStringLiteral("Pipeline");
        record.verdict = QString::fromLatin1(ready ? TestRecord::kPass : TestRecord::kFail);
        record.value = device.ip;
        record.text = device.text;
        LineRecord::Context context;
        context.station = m_strStation;
        add(LineRecord::from_test_record(record, context));
    });
    connect(pipeline, &PipelineStation::sig_started, this, [this] { m_pipelineEnds.clear(); });
}

void StationRecorder::record(const TestRecord& record, const PUBLIC_SearchDeviceInfo& camera)
{
    LineRecord::Context context;
    context.station = m_strStation;
    context.model = model_of(camera);
    context.firmware = camera.version;
    LineRecord line = LineRecord::from_test_record(record, context);
    if (line.serialNumber.isEmpty())
        line.serialNumber = camera.serialNo;
    if (line.mac.isEmpty())
        line.mac = camera.macAddress;
    add(line);
}

void StationRecorder::begin_turn(const PUBLIC_SearchDeviceInfo& camera)
{
    m_context.station = m_strStation;
    m_context.runId = LineRecord::new_run_id();
    m_context.model = model_of(camera);
    m_context.firmware = camera.version;
    m_strSerial = camera.serialNo;
    m_strMac = camera.macAddress;
}

void StationRecorder::add(LineRecord line)
{
    line.station = m_strStation;
    if (line.uuid.isNull())
        line.uuid = QUuid::createUuid();
    line.time = line.time.isValid() ? line.time.toUTC() : QDateTime::currentDateTimeUtc();
    emit sig_recorded(line);
}
