#pragma once

#include "httpfault.h"
#include "rtspfault.h"

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

// Everything one simulated camera says about itself, plus the ways it can be told
// to misbehave. Plain value: the discovery side reads it today, the HTTP and RTSP
// sides will read the same record later.
struct SimCamera
{
    // Which version element(s) the camera puts in its discovery reply; the station
    // composes its version text differently for each.
    enum class VersionForm
    {
        Brel,     // <BrelVersion swVersion hwVersion/> + <Version Date/>
        BrelOnly, // <BrelVersion/> alone: the station ends up with an empty version
        Numeric,  // <Version Version="major<<16|minor" Date="packed"/>
        Text,     // <Version MainVersion SubVersion DateTime/>
        None,     // no version element at all
    };
    enum class NetBlock
    {
        Eth0,
        Wifi,
        Both,
        None
    };

    int index = 0;
    QString serialNo;
    QString mac;
    QString ip;
    QString netMask;
    QString gateWay;
    QString dns1;
    QString dns2;
    QString deviceType;
    QString subType;
    QString deviceName;
    int httpPort = 80;
    QString user;
    QString password;

    VersionForm versionForm = VersionForm::Numeric;
    int major = 4;
    int minor = 2;
    QDate date = QDate(2024, 1, 10);
    QString swVersion = QStringLiteral("V2.3.1");
    QString hwVersion = QStringLiteral("H1");
    NetBlock netBlock = NetBlock::Eth0;
    // Firmware too old for the station: forces the numeric form with major 3.
    bool oldFirmware = false;

    // Fault injection.
    int modifyResult = 0;           // CODE of the answer to a modify-IP request
    bool gatewayTrailingLf = false; // some firmware reports "a.b.c.d\n"
    bool silent = false;            // never answers anything, HTTP included
    bool modifyKeep = false;        // answers modify-IP with success, yet keeps its address
    bool rebootOldAddress = false;  // the reboot after a modify-IP brings back the address from before it

    // HTTP side.
    bool httpEnabled = true;
    QVector<HttpFault> httpFaults;
    int offlineAfter = -1; // HTTP stops this many seconds after the first login; -1: never
    int offlineAt = -1;    // HTTP stops this many seconds after camsim started; -1: never
    int flapUpMs = 0;      // > 0: HTTP goes away after this long up, for flapDownMs, again and again
    int flapDownMs = 0;
    int rebootSeconds = 5;        // a reboot or restore keeps the listener down this long
    int rebootLingerMs = 0;       // a reboot goes down this long after it was asked for, answering until then
    int upgradeSeconds = 3;       // upgrade progress climbs to 100 over this long after an upload
    QStringList loginOmit;        // keys left out of the login reply's "Data"
    bool rotateXHash = false;     // a new X-HASH with every successful reply
    bool laxTokens = false;       // accepts any session tokens
    QJsonObject endpointData;     // "ENDPOINT[/SELECTOR]" -> "Data" keys laid over the built-in reply
    int calibrationBusyPolls = 2; // state queries answered "in progress" after a lens calibration starts
    int calibrationEndState = 3;  // "AdjustState" once it is over (3: calibrated)

    // RTSP side.
    bool rtspEnabled = true;
    int rtspPort = 554; // served and reported on the camera's own address
    RtspFault rtspFault;

    // The credentials HTTP and RTSP take: a camera that announces no user takes
    // the station's default ones.
    QString digestUser() const;
    QString digestPassword() const;

    VersionForm effectiveVersionForm() const;
    int effectiveMajor() const;
    uint32_t packedVersion() const;
    uint32_t packedDate() const;

    static bool parseVersionForm(const QString& text, VersionForm* form);
    static QString versionFormName(VersionForm form);
    static bool parseNetBlock(const QString& text, NetBlock* block);
    static QString netBlockName(NetBlock block);
};
