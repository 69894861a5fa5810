#pragma once

#include "commandcallback.h"

#include <QJsonObject>
#include <QString>

// The camera a configuration dialog was opened for: the device server's
// session at that moment. Every command goes out only while that session is
// still the current one; once the operator has logged in elsewhere, or the
// camera went offline, nothing is sent and the caller is told so. Copies are
// cheap and may be used from any thread.
class ConfigTarget
{
public:
    // Binds to the session current now; none when no camera is logged in.
    ConfigTarget();

    quint64 session() const { return m_nSession; }
    QString ip() const { return m_strIp; }
    // A camera was logged in when the target was made.
    bool bound() const { return m_nSession != 0 && !m_strIp.isEmpty(); }
    // Still that camera's session.
    bool current() const;

    // The device server's commands, sent only while current(); false (and
    // the callback never called) otherwise.
    bool transdata(const QString& endpoint, int type, int channel, const QJsonObject& data,
                   CommandCallback callback) const;
    bool set_lock_cfg(const QJsonObject& testPara, CommandCallback callback) const;
    bool get_ptz_cfg(CommandCallback callback) const;
    bool get_factory_info(CommandCallback callback) const;
    bool set_audio_para(int type, const QJsonObject& data, CommandCallback callback) const;
    bool set_iot_light_cfg(int type, const QJsonObject& data, CommandCallback callback) const;

    // What the operator is told when a save is refused for a gone camera.
    static QString gone_text();

private:
    quint64 m_nSession = 0;
    QString m_strIp;
};
