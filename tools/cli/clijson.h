#pragma once

#include "public_searchdeviceinfo.h"
#include "testrecord.h"

#include <QJsonObject>

class CliJson
{
public:
    // Every field of the record, keyed by its field name.
    static QJsonObject fromSearchDeviceInfo(const PUBLIC_SearchDeviceInfo& info);
    // A verdict: time (local, with its offset), serialNumber, mac, item, verdict, value, text.
    static QJsonObject fromTestRecord(const TestRecord& record);
    // Writes one compact JSON object and a line feed to standard output, flushed.
    static void printLine(const QJsonObject& object);
};
