#pragma once

#include "public_searchdeviceinfo.h"
#include "searchdevicemap.h"

#include <QObject>
#include <QSet>

// `search`: one discovery run, as the window runs it, printing each device once.
class CliSearch : public QObject
{
    Q_OBJECT
public:
    // allTypes: also print devices the window would not list (not an IP camera).
    CliSearch(int seconds, bool allTypes, QObject* parent = nullptr);

    // Starts the search; the application quits with 0 when it is over.
    void start();

private:
    static void on_device(PUBLIC_SearchDeviceInfo info, void* user);
    void add(const PUBLIC_SearchDeviceInfo& info);
    void finish();

    int m_nSeconds;
    bool m_bAllTypes;
    SearchDeviceMap m_mapDevice;
    QSet<QString> m_setPrinted;
};
