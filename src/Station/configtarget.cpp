/*
 * Binds a configuration dialog's commands to the device server session and camera address captured
 * at construction. Each command wrapper goes through send_if_current. That helper checks
 * current(), meaning the target is bound and its stored session id still equals the server's. If
 * not, it logs and returns false; if so, it holds a session pin while the server call runs. A
 * target built with no server instance stays unbound, so every later send is refused.
 */
#include "configtarget.h"

#include "deviceserver.h"
#include "public_translate.h"

#include <QDebug>

ConfigTarget::ConfigTarget()
{
    // With no server instance the session stays 0 and the address empty, so bound() and hence
    // current() are false for this object's whole life.
    if (!DeviceServer::has_instance())
        return;
    DeviceServer* server = DeviceServer::instance();
    // The identity first: a login in between makes the target stale at once
    // rather than bound to an address the session never had.
    m_nSession = server->session_id();
    m_strIp = server->device_info().ip;
}

bool ConfigTarget::current() const
{
    // bound() comes first so an unbound target with session 0 can never match a server that also
    // reports 0.
    return bound() && DeviceServer::has_instance() && DeviceServer::instance()->session_id() == m_nSession;
}

namespace {
// what is only a label for the log line; send runs synchronously, before this returns.
template <typename Send> bool send_if_current(const ConfigTarget& target, const char* what, Send&& send)
{
    if (!target.current()) {
        qDebug() << what << "not sent: the session of" << target.ip() << "has ended";
        return false;
    }
    // The check above and the send below could be split by a login; the pin
    // makes the server refuse the command then.
    const DeviceServer::SessionPin pin(target.session());
    send(DeviceServer::instance());
    return true;
}
} // namespace

bool ConfigTarget::transdata(const QString& endpoint, int type, int channel, const QJsonObject& data,
                             CommandCallback callback) const
{
    // The lambda captures by reference, which holds because it runs inside this call; the callback
    // moves into the server only when the send happens and is otherwise destroyed here, uncalled.
    return send_if_current(*this, "transdata", [&](DeviceServer* server) {
        server->transdata(endpoint, type, channel, data, std::move(callback));
    });
}

bool ConfigTarget::set_lock_cfg(const QJsonObject& testPara, CommandCallback callback) const
{
    return send_if_current(*this, "set_lock_cfg",
                           [&](DeviceServer* server) { server->set_lock_cfg(testPara, std::move(callback)); });
}

bool ConfigTarget::get_ptz_cfg(CommandCallback callback) const
{
    return send_if_current(*this, "get_ptz_cfg",
                           [&](DeviceServer* server) { server->get_ptz_cfg(std::move(callback)); });
}

bool ConfigTarget::get_factory_info(CommandCallback callback) const
{
    return send_if_current(*this, "get_factory_info",
                           [&](DeviceServer* server) { server->get_factory_info(std::move(callback)); });
}

bool ConfigTarget::set_audio_para(int type, const QJsonObject& data, CommandCallback callback) const
{
    return send_if_current(*this, "set_audio_para",
                           [&](DeviceServer* server) { server->set_audio_para(type, data, std::move(callback)); });
}

bool ConfigTarget::set_iot_light_cfg(int type, const QJsonObject& data, CommandCallback callback) const
{
    return send_if_current(*this, "set_iot_light_cfg",
                           [&](DeviceServer* server) { server->set_iot_light_cfg(type, data, std::move(callback)); });
}

QString ConfigTarget::gone_text()
{
    return PUBLIC_Translate(QStringLiteral("DeviceConfig.CameraGone"));
}
