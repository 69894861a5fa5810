#include "clisearch.h"

#include "clijson.h"
#include "deviceserver.h"

#include <QCoreApplication>
#include <QTimer>

CliSearch::CliSearch(int seconds, bool allTypes, QObject* parent)
    : QObject(parent), m_nSeconds(seconds), m_bAllTypes(allTypes)
{
}

void CliSearch::start()
{
    DeviceServer::instance()->start_search_device(QString(), &CliSearch::on_device, this);
    QTimer::singleShot(m_nSeconds * 1000, this, &CliSearch::finish);
}

void CliSearch::on_device(PUBLIC_SearchDeviceInfo info, void* user)
{
    static_cast<CliSearch*>(user)->add(info);
}

void CliSearch::add(const PUBLIC_SearchDeviceInfo& info)
{
    if (m_bAllTypes) {
        if (info.serialNo.isEmpty() || m_setPrinted.contains(info.serialNo))
            return;
        m_setPrinted.insert(info.serialNo);
    } else if (!m_mapDevice.insert(info)) {
        return;
    }
    CliJson::printLine(CliJson::fromSearchDeviceInfo(info));
}

void CliSearch::finish()
{
    DeviceServer::instance()->stop_search_device();
    QCoreApplication::exit(0);
}
