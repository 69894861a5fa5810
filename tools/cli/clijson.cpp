/*
 * Turns station records and search replies into JSON objects and writes them to standard output as
 * one compact object per line, so a shell script can read the output as JSON lines. The
 * from-functions only build objects; printLine is the one writer.
 */
#include "clijson.h"

#include <QJsonDocument>

#include <cstdio>

QJsonObject CliJson::fromTestRecord(const TestRecord& record)
{
    // The time goes out through time_text() rather than as the raw field, so that text form is
    // what scripts see.
    return QJsonObject{
        {QStringLiteral("time"), record.time_text()}, {QStringLiteral("serialNumber"), record.serialNumber},
        {QStringLiteral("mac"), record.mac},          {QStringLiteral("item"), record.item},
        {QStringLiteral("verdict"), record.verdict},  {QStringLiteral("value"), record.value},
        {QStringLiteral("text"), record.text}};
}

QJsonObject CliJson::fromSearchDeviceInfo(const PUBLIC_SearchDeviceInfo& info)
{
    return QJsonObject{
        {QStringLiteral("msgType"), info.msgType},
        {QStringLiteral("serialNo"), info.serialNo},
        {QStringLiteral("protocol"), info.protocol},
        {QStringLiteral("localIp"), info.localIp},
        {QStringLiteral("deviceName"), info.deviceName},
        {QStringLiteral("user"), info.user},
        {QStringLiteral("password"), info.password},
        {QStringLiteral("version"), info.version},
        {QStringLiteral("subType"), info.subType},
        {QStringLiteral("macAddress"), info.macAddress},
        {QStringLiteral("gateWay"), info.gateWay},
        {QStringLiteral("netMask"), info.netMask},
        {QStringLiteral("deviceType"), info.deviceType},
        {QStringLiteral("dns1"), info.dns1},
        {QStringLiteral("dns2"), info.dns2},
        {QStringLiteral("httpPort"), info.httpPort},
        {QStringLiteral("netType"), info.netType},
        {QStringLiteral("reserved"), info.reserved},
    };
}

void CliJson::printLine(const QJsonObject& object)
{
    // The compact format keeps the whole object on one line. Flushing at once lets a reader piped
    // to this process see each line as it is produced, not when the buffer fills.
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fflush(stdout);
}
