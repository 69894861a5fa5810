#pragma once

#include "public_searchdeviceinfo.h"

#include <QJsonObject>

class CliJson
{
public:
    // Every field of the record, keyed by its field name.
    static QJsonObject fromSearchDeviceInfo(const PUBLIC_SearchDeviceInfo& info);
    // Writes one compact JSON object and a line feed to standard output, flushed.
    static void printLine(const QJsonObject& object);
};
