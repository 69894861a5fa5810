#pragma once

#include "simcamera.h"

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

private:
    bool applyOverrides(QVector<SimCamera>* cameras, QString* error) const;
    bool applyOverride(SimCamera* camera, const QJsonObject& object, QString* error) const;

    QString m_helpText;
    quint16 m_port = 10000;
    int m_count = 8;
    uint32_t m_firstIp = 0;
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
};
