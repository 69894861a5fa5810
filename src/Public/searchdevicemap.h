#pragma once

#include "public_searchdeviceinfo.h"

#include <QMap>
#include <QString>

// The devices listed in the main window's table, keyed by serial number.
// Discovery delivers a device once per request and per adapter; the table
// lists it once.
class SearchDeviceMap
{
public:
    // Only IP cameras with a serial number and an address are listed.
    static bool isListable(const PUBLIC_SearchDeviceInfo& info);

    // Inserts a listable record whose serial number is new. Returns true when
    // the caller should append a row for it.
    bool insert(const PUBLIC_SearchDeviceInfo& info);

    void clear() { m_devices.clear(); }
    bool contains(const QString& serialNo) const { return m_devices.contains(serialNo); }
    PUBLIC_SearchDeviceInfo value(const QString& serialNo) const { return m_devices.value(serialNo); }
    int size() const { return m_devices.size(); }
    void remove(const QString& serialNo) { m_devices.remove(serialNo); }
    // Replaces a listed device's record (its address changed).
    void store(const PUBLIC_SearchDeviceInfo& info) { m_devices.insert(info.serialNo, info); }

private:
    QMap<QString, PUBLIC_SearchDeviceInfo> m_devices;
};
