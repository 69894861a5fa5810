// The wired network, ONVIF and further streaming protocols.
#include "deviceconfig.h"
#include "ui_deviceconfig.h"

#include "deviceconfighelpers.h"
#include "networksettingsform.h"

#include <QDebug>

using deviceconfig::set_text;
using deviceconfig::T;

// Ignores an unusable reply entirely, leaving both the widgets and the stored reply as they were.
// Fields missing from a usable reply leave their widgets alone.
void DeviceConfig::slot_get_networkcfg(const QJsonObject& data)
{
    const ConfigReplies::Network network = ConfigReplies::network(data);
    if (!network.usable)
        return;
    // Kept because the save builds the network command from this last reply and judges the
    // camera's answer against it.
    m_jsonNetwork = data;
    if (network.dhcp) {
        ui->radioButton_dhcp->setChecked(*network.dhcp);
        ui->radioButton_static_ip->setChecked(!*network.dhcp);
        // Called directly because setChecked emits no toggled signal when the state does not
        // change, and the address fields' enabled state must still match.
        slot_dhcp_toggled(*network.dhcp);
    }
    set_text(ui->lineEdit_ip, network.ip);
    set_text(ui->lineEdit_subnet_mask, network.mask);
    set_text(ui->lineEdit_gateway, network.gateway);
    set_text(ui->lineEdit_dns_1, network.dns1);
    set_text(ui->lineEdit_dns_2, network.dns2);
}

void DeviceConfig::slot_get_onvifcfg(const QJsonObject& data)
{
    const ConfigReplies::Onvif onvif = ConfigReplies::onvif(data);
    if (onvif.adaptiveIp)
        ui->checkBox_onvif->setChecked(*onvif.adaptiveIp);
    // The timeout spin box is set only when the reply carries a value.
    deviceconfig::set_value(ui->spinBox_onvif_timeout, onvif.timeout);
}

void DeviceConfig::slot_get_thirdprotocol_cfg(const QJsonObject& data)
{
    const ConfigReplies::ThirdParty thirdParty = ConfigReplies::third_party(data);
    // Whether the box is hidden later decides whether the save sends the third-party command at
    // all.
    ui->checkBox_hik->setVisible(thirdParty.hikSupported);
    ui->checkBox_hik->setChecked(thirdParty.hikEnabled);
}

void DeviceConfig::slot_dhcp_toggled(bool checked)
{
    qDebug() << "checked:" << checked;
    // With DHCP on, the address, mask and gateway are locked; both DNS fields stay editable.
    for (QLineEdit* edit : {ui->lineEdit_ip, ui->lineEdit_subnet_mask, ui->lineEdit_gateway})
        edit->setEnabled(!checked);
}

void DeviceConfig::slot_click_save_network()
{
    if (!can_save(TabNetwork))
        return;
    NetworkSettingsForm::Values values;
    values.dhcp = ui->radioButton_dhcp->isChecked();
    values.ip = ui->lineEdit_ip->text();
    values.mask = ui->lineEdit_subnet_mask->text();
    values.gateway = ui->lineEdit_gateway->text();
    values.dns1 = ui->lineEdit_dns_1->text();
    values.dns2 = ui->lineEdit_dns_2->text();
    values.onvifAdaptiveIp = ui->checkBox_onvif->isChecked();
    values.onvifTimeout = ui->spinBox_onvif_timeout->value();
    // isHidden reflects only an explicit hide, whereas isVisible is also false whenever this tab
    // is not on screen.
    values.hikShown = !ui->checkBox_hik->isHidden();
    values.hikEnabled = ui->checkBox_hik->isChecked();
    // Nothing goes out with an address the camera would store as it is.
    const QString invalid = NetworkSettingsForm::invalid_text(values);
    if (!invalid.isEmpty()) {
        slot_set_message(invalid);
        return;
    }

    // Their failures are only logged: the address change decides what the
    // operator is told, and an unchanged address that failed tells nothing.
    const auto logged = [](const char* what) {
        // Each call yields a reply handler that only logs, tagged with the given label.
        return [what](int status, QJsonObject reply) { qDebug() << what << status << reply; };
    };
    const ConfigTarget target = m_target;
    // ONVIF goes first; if it cannot even be sent, the target is gone, so nothing else is sent and
    // the operator is told.
    if (!target.transdata(QStringLiteral("frmOnvifPara"), 1, 1, NetworkSettingsForm::onvif_data(values),
                          logged("set onvif"))) {
        update_saves();
        slot_set_message(ConfigTarget::gone_text());
        return;
    }
    if (values.hikShown) {
        target.transdata(QStringLiteral("frmThirdPartyProtocols"), 1, 1, NetworkSettingsForm::third_party_data(values),
                         logged("set third-party protocols"));
    }
    // The callback holds its own copies of the last reply, the guard and the values, so a refresh
    // of m_jsonNetwork during the wait does not change how the answer is read.
    const QJsonObject lastReply = m_jsonNetwork;
    const std::shared_ptr<Guard> guard = m_pGuard;
    const bool sent = target.transdata(
        QStringLiteral("frmNetworkSettings"), 1, 1, NetworkSettingsForm::network_data(lastReply, values),
        [guard, lastReply, values](int status, QJsonObject reply) {
            qDebug() << "set network" << status << reply;
            const QString text = NetworkSettingsForm::reply_text(lastReply, values, status);
            // An empty text means the outcome needs no message.
            if (!text.isEmpty())
                post_message(guard, text);
        });
    // Here ONVIF and perhaps the third-party command have already gone out; only the network
    // command failed to send.
    if (!sent) {
        update_saves();
        slot_set_message(ConfigTarget::gone_text());
    }
}
