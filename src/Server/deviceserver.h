#pragma once

#include "broadcast.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The single object through which the tool talks to cameras. This part holds
// discovery; the command channel joins it later.
class DeviceServer : public QObject
{
    Q_OBJECT
public:
    static DeviceServer* instance();
    static void release();

    static constexpr quint16 kDiscoveryPort = 10000;
    static constexpr int kSearchPeriodMs = 3000;

    // Starts the periodic search on every adapter. localIp is not used (callers
    // pass an empty one); the callback runs on this object's thread.
    void start_search_device(const QString& localIp, SearchCallback callback, void* user);
    void stop_search_device();

    // The engine, while a search or re-addressing runs (for diagnostics and tests).
    BroadCast* broadcaster() const { return m_pBroadCast; }

private:
    explicit DeviceServer(QObject* parent = nullptr);
    ~DeviceServer() override;

    // The first non-0.0.0.0 IPv4 address of every adapter, in system order.
    // Returns false when the adapters cannot be listed.
    bool get_adapters_info(QStringList& addresses) const;
    void search_on_ip(const QString& localIp, quint64 generation);

    BroadCast* m_pBroadCast = nullptr;
    // Each engine gets a new generation; a 3000 ms chain started for an older
    // engine ends instead of joining a later search, so stopping and starting
    // within one period never doubles the request rate.
    quint64 m_nSearchGeneration = 0;

    static DeviceServer* s_instance;
};
