/*
 * Deduplicates discovery replies by serial number: insert accepts only listable IP cameras not yet
 * present, so repeats from other adapters return false.
 */
#include "searchdevicemap.h"

bool SearchDeviceMap::isListable(const PUBLIC_SearchDeviceInfo& info)
{
    return info.deviceType.contains(QLatin1String("IPC")) && !info.serialNo.isEmpty() && !info.localIp.isEmpty();
}

bool SearchDeviceMap::insert(const PUBLIC_SearchDeviceInfo& info)
{
    if (!isListable(info) || m_devices.contains(info.serialNo))
        return false;
    m_devices.insert(info.serialNo, info);
    return true;
}
