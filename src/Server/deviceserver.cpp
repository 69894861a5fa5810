/*
 * Creates and tears down the single server object and runs device discovery. The constructor
 * starts a heartbeat thread whose worker calls back for the session's tokens and to store renewed
 * ones, so those callbacks run off this object's thread. A search sends one request per adapter
 * address and repeats it every kSearchPeriodMs through self-rescheduling timers. Each timer is
 * tied to the engine generation it started with, so deleting or replacing the engine ends it.
 */
#include "deviceserver.h"

#include "heartworker.h"
#include "httprequestutils.h"
#include "netadapters.h"
#include "senseconnection.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

DeviceServer* DeviceServer::s_instance = nullptr;

DeviceServer* DeviceServer::instance()
{
    // Created on first use; after release() the next call builds a fresh object.
    if (!s_instance)
        s_instance = new DeviceServer;
    return s_instance;
}

void DeviceServer::release()
{
    delete s_instance;
    s_instance = nullptr;
}

DeviceServer::DeviceServer(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<PUBLIC_DigestHttpInfo>("PUBLIC_DigestHttpInfo");
    qRegisterMetaType<PUBLIC_SessionHash>("PUBLIC_SessionHash");
    qRegisterMetaType<PUBLIC_DeviceInfo>("PUBLIC_DeviceInfo");

    m_threadHeart = new QThread(this);
    // The worker is made without a parent so it can move to its thread, and it is deleted through
    // deleteLater once that thread finishes.
    m_pHeartWorker =
        new HeartWorker([this](quint64 session, PUBLIC_SessionHash* hash) { return current_tokens(session, hash); },
                        [this](quint64 session, const PUBLIC_SessionHash& sent, const PUBLIC_SessionHash& returned) {
                            store_reply_tokens(session, sent, returned);
                        });
    m_pHeartWorker->moveToThread(m_threadHeart);
    connect(m_threadHeart, &QThread::finished, m_pHeartWorker, &QObject::deleteLater);
    connect(this, &DeviceServer::sig_start_heart, m_pHeartWorker, &HeartWorker::slot_start_heart);
    connect(this, &DeviceServer::sig_stop_heart, m_pHeartWorker, &HeartWorker::slot_stop_heart);
    connect(m_pHeartWorker, &HeartWorker::sig_heart_failed, this, &DeviceServer::slot_heart_failed);
    connect(m_pHeartWorker, &HeartWorker::sig_heart_beat, this, &DeviceServer::sig_heart_beat);
    m_threadHeart->start(QThread::InheritPriority);
}

DeviceServer::~DeviceServer()
{
    // No request starts from here on; those in flight are aborted, and their
    // completions, which use this object, have all run before it goes.
    m_bClosing = true;
    // Deleting the engine first stops its receive thread, so no discovery callback runs during the
    // rest of the teardown.
    delete m_pBroadCast;
    m_pBroadCast = nullptr;
    emit sig_stop_heart();
    HttpRequestUtils::abort_transfers();
    m_threadHeart->quit();
    m_threadHeart->wait(); // a keep-alive in flight is aborted, or bounded by its time-out
    SenseConnection::instance()->finish_requests(kShutdownWaitMs);
}

void DeviceServer::start_search_device(const QString& localIp, SearchCallback callback, void* user)
{
    Q_UNUSED(localIp)
    if (!m_pBroadCast) {
        m_pBroadCast = new BroadCast(kDiscoveryPort);
        // A new engine gets a new generation, so chains left by an earlier engine end at their
        // next tick: stopped while the generation is 1 and restarted as 2, an old chain that fires
        // with 1 returns.
        ++m_nSearchGeneration;
    }
    m_pBroadCast->set_callback(callback, user);

    QStringList addresses;
    if (!get_adapters_info(addresses))
        return;
    for (const QString& address : addresses) {
        qDebug() << "---- get ip: -----" << address << "-----";
        search_on_ip(address, m_nSearchGeneration);
    }
}

void DeviceServer::stop_search_device()
{
    qDebug() << "stop_search_device";
    if (m_pBroadCast) {
        m_pBroadCast->set_callback(nullptr, nullptr);
        delete m_pBroadCast;
        // With the engine gone, pending search_on_ip timers return without sending or
        // rescheduling.
        m_pBroadCast = nullptr;
    }
}

void DeviceServer::send_modify_ip(const QString& localIp, SearchCallback callback, void* user, const QString& newIp,
                                  const QString& netMask, const QString& gateWay, const QString& macAddress)
{
    if (!m_pBroadCast) {
        m_pBroadCast = new BroadCast(kDiscoveryPort);
        // Bumped here too, although this call starts no search chain.
        ++m_nSearchGeneration;
    }
    if (callback) {
        qDebug() << "set callback";
        m_pBroadCast->set_callback(callback, user);
    }
    m_pBroadCast->send_modify_request(localIp, newIp, netMask, gateWay, macAddress);
}

bool DeviceServer::get_adapters_info(QStringList& addresses) const
{
    addresses.clear();
    QVector<NetAdapter> adapters;
    if (!NetAdapters::list(adapters))
        return false;
    for (const NetAdapter& adapter : adapters) {
        for (const QString& address : adapter.ipv4Addresses) {
            if (address != QLatin1String("0.0.0.0")) {
                addresses.append(address);
                break; // one address per adapter
            }
        }
    }
    return true;
}

void DeviceServer::search_on_ip(const QString& localIp, quint64 generation)
{
    // Ends the chain when the engine is gone or has been replaced since the chain began.
    if (!m_pBroadCast || generation != m_nSearchGeneration)
        return;
    m_pBroadCast->send_search_request(localIp);
    QTimer::singleShot(kSearchPeriodMs, this, [this, localIp, generation] { search_on_ip(localIp, generation); });
}
