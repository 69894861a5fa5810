// The configuration commands of DeviceServer that have operations of their
// own; the configuration groups themselves go through transdata.
#include "deviceserver.h"

namespace {
QJsonObject channel_one_body(int type, const QJsonObject& data)
{
    return QJsonObject{{QStringLiteral("Type"), type}, {QStringLiteral("Ch"), 1}, {QStringLiteral("Data"), data}};
}

QJsonObject device_body(int type, const QJsonObject& data)
{
    return QJsonObject{{QStringLiteral("Type"), type},
                       {QStringLiteral("Ch"), 1},
                       {QStringLiteral("Dev"), 1},
                       {QStringLiteral("Data"), data}};
}
} // namespace

void DeviceServer::set_iot_light_cfg(int type, const QJsonObject& data, CommandCallback callback)
{
    // type 0 reads (empty data), 1 writes the dialog's object.
    send_command(QStringLiteral("SETIOTLIGHTCFG"), QStringLiteral("frmIotLightCfg"), channel_one_body(type, data),
                 CommandResult::device_result(std::move(callback)));
}

void DeviceServer::set_audio_para(int type, const QJsonObject& data, CommandCallback callback)
{
    send_command(QStringLiteral("SETAUDIOPARA"), QStringLiteral("frmAudioPara"), channel_one_body(type, data),
                 CommandResult::device_result(std::move(callback)));
}

void DeviceServer::export_config(int exportType, CommandCallback callback)
{
    // The camera expects "Type" 1 here although the export reads from it.
    send_command(QStringLiteral("EXPORTCONFIG"), QStringLiteral("frmExportConfig"),
                 channel_one_body(1, QJsonObject{{QStringLiteral("ExportType"), exportType}}),
                 CommandResult::device_result(std::move(callback)));
}

bool DeviceServer::set_audio_alarm_cfg(const QJsonArray& resList)
{
    return send_command_sync(QStringLiteral("frmAudioAlarmCfg"),
                             device_body(1, QJsonObject{{QStringLiteral("ResList"), resList}}));
}

bool DeviceServer::set_custom_audio(const QJsonObject& data)
{
    return send_command_sync(QStringLiteral("frmIotSetCustomAudio"), device_body(1, data));
}
