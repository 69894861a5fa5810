#pragma once

#include "simcamera.h"
#include "videoformat.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class QJsonObject;

// camsim's command line, and the list of cameras it describes.
class SimConfig
{
public:
    enum class ParseResult
    {
        Ok,
        Help,
        Error
    };
    enum class ReplyMode
    {
        Broadcast,
        Unicast
    };

    ParseResult parse(const QStringList& arguments, QString* error);
    const QString& helpText() const { return m_helpText; }

    // The cameras: generated from the options, then adjusted by --cameras FILE.
    bool buildCameras(QVector<SimCamera>* cameras, QString* error) const;

    quint16 port() const { return m_port; }
    int count() const { return m_count; }
    const QString& iface() const { return m_iface; }
    bool assignAddresses() const { return m_assignAddresses; }
    bool moveAddresses() const { return m_moveAddresses; }
    ReplyMode replyMode() const { return m_replyMode; }
    int replySize() const { return m_replySize; }
    const QString& logFile() const { return m_logFile; }
    const QString& readyFile() const { return m_readyFile; }
    int seconds() const { return m_seconds; }
    int receiveBuffer() const { return m_receiveBuffer; }
    bool allowDefaultRoute() const { return m_allowDefaultRoute; }
    bool discoveryEnabled() const { return m_discovery; }

    // HTTP side.
    bool httpEnabled() const { return m_http; }
    // Camera i listens on 127.0.0.1:base+i instead of its own address; 0: off.
    int httpLoopbackBase() const { return m_httpLoopbackBase; }
    const QString& httpLogFile() const { return m_httpLogFile; }
    // Defaults of the cameras' own rebootSeconds and upgradeSeconds.
    int rebootSeconds() const { return m_rebootSeconds; }
    int upgradeSeconds() const { return m_upgradeSeconds; }
    // Endpoints that accept a request carrying no session token at all.
    const QStringList& tokenExempt() const { return m_tokenExempt; }
    const QString& endpointTableFile() const { return m_endpointTableFile; }
    // RTSP side. With --http-bind-loopback alone it stays off: the cameras' own
    // addresses do not exist outside the test namespace.
    bool rtspEnabled() const { return m_rtsp && (m_httpLoopbackBase == 0 || m_rtspLoopbackBase > 0); }
    // Camera i serves RTSP on 127.0.0.1:base+i instead of its own address; 0: off.
    int rtspLoopbackBase() const { return m_rtspLoopbackBase; }
    const VideoFormat& videoFormat() const { return m_video; }
    // Whether camera serves RTSP at all, and where; the HTTP side reports the same.
    bool servesRtsp(const SimCamera& camera) const;
    QString rtspAddress(const SimCamera& camera) const;
    int rtspPort(const SimCamera& camera) const;

    // True when nothing camsim sends can leave loopback.
    bool isLoopbackOnly() const
    {
        return !m_discovery && (!m_http || m_httpLoopbackBase > 0) && (!rtspEnabled() || m_rtspLoopbackBase > 0);
    }

private:
    bool applyOverrides(QVector<SimCamera>* cameras, QString* error) const;
    bool applyOverride(SimCamera* camera, const QJsonObject& object, QString* error) const;

    // An option value "VALUE[@CAMERAS]"; an empty camera set means every camera.
    template <typename T> struct PerCamera
    {
        T value;
        QSet<int> cameras;
        bool appliesTo(int index) const { return cameras.isEmpty() || cameras.contains(index); }
    };

    QString m_helpText;
    quint16 m_port = 10000;
    int m_count = 8;
    uint32_t m_firstIp = 0;
    int m_ipPool = 0; // > 0: camera i takes first-ip + i mod m_ipPool
    QString m_netMask;
    QString m_gateWay;
    QString m_dns1;
    QString m_dns2;
    QString m_serialPrefix;
    qint64 m_serialBase = 1;
    QString m_deviceType;
    QString m_subType;
    QString m_namePrefix;
    int m_httpPort = 80;
    QString m_user;
    QString m_password;
    QString m_versionForm; // a form name or "mixed"
    int m_major = 4;
    int m_minor = 2;
    QDate m_date;
    SimCamera::NetBlock m_netBlock = SimCamera::NetBlock::Eth0;
    QSet<int> m_oldFirmware;
    QSet<int> m_silent;
    QMap<int, int> m_modifyResults;
    QSet<int> m_modifyKeep;
    QSet<int> m_rebootOldAddress;
    QString m_camerasFile;

    QString m_iface;
    bool m_assignAddresses = false;
    bool m_moveAddresses = false;
    ReplyMode m_replyMode = ReplyMode::Broadcast;
    int m_replySize = 1024;
    QString m_logFile;
    QString m_readyFile;
    int m_seconds = 600;
    int m_receiveBuffer = 4 * 1024 * 1024;
    bool m_allowDefaultRoute = false;
    bool m_discovery = true;

    bool m_http = true;
    int m_httpLoopbackBase = 0;
    QString m_httpLogFile;
    int m_rebootSeconds = 5;
    int m_rebootLingerMs = 0;
    int m_upgradeSeconds = 3;
    QStringList m_tokenExempt;
    QString m_endpointTableFile;
    bool m_rotateXHash = false;
    bool m_laxTokens = false;
    QVector<PerCamera<HttpFault>> m_faults;
    QVector<PerCamera<int>> m_offlineAfter;
    QVector<PerCamera<int>> m_offlineAt;
    QVector<PerCamera<QStringList>> m_loginOmit;

    bool m_rtsp = true;
    int m_rtspPort = 554;
    int m_rtspLoopbackBase = 0;
    VideoFormat m_video;
    QVector<PerCamera<RtspFault>> m_rtspFaults;
};
