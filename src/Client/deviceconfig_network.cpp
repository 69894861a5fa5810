// The wired network, ONVIF and further streaming protocols.
#include "deviceconfig.h"
#include "ui_deviceconfig.h"

#include "deviceconfighelpers.h"
#include "deviceserver.h"

#include <QDebug>

using deviceconfig::flag;
using deviceconfig::set_texts;
using deviceconfig::T;

void DeviceConfig::slot_get_networkcfg(const QJsonObject& data)
{
    if (data.isEmpty())
        return;
    m_jsonNetwork = data;
    const bool dhcp = data.value(QStringLiteral("UseDhcp")).toInt(0) == 1;
    ui->radioButton_dhcp->setChecked(dhcp);
    ui->radioButton_static_ip->setChecked(!dhcp);
    slot_dhcp_toggled(dhcp);
    set_texts(data, {{"DVRIP", ui->lineEdit_ip},
                     {"DVRIPMask", ui->lineEdit_subnet_mask},
                     {"GatewayIpAddr", ui->lineEdit_gateway},
                     {"DnsServer1IpAddr", ui->lineEdit_dns_1},
                     {"DnsServer2IpAddr", ui->lineEdit_dns_2}});
}

void DeviceConfig::slot_get_onvifcfg(const QJsonObject& data)
{
    if (data.contains(QStringLiteral("adaptiveIp")))
        ui->checkBox_onvif->setChecked(flag(data.value(QStringLiteral("adaptiveIp"))));
    if (data.value(QStringLiteral("Timeout")).isDouble())
        ui->spinBox_onvif_timeout->setValue(data.value(QStringLiteral("Timeout")).toInt());
}

void DeviceConfig::slot_get_thirdprotocol_cfg(const QJsonObject& data)
{
    const QJsonObject hik = data.value(QStringLiteral("HK")).toObject();
    ui->checkBox_hik->setVisible(hik.value(QStringLiteral("Supported")).toBool());
    ui->checkBox_hik->setChecked(flag(hik.value(QStringLiteral("Enable"))));
}

void DeviceConfig::slot_dhcp_toggled(bool checked)
{
    qDebug() << "checked:" << checked;
    for (QLineEdit* edit : {ui->lineEdit_ip, ui->lineEdit_subnet_mask, ui->lineEdit_gateway})
        edit->setEnabled(!checked);
}

void DeviceConfig::slot_click_save_network()
{
    // Their failures are only logged: the address change decides what the
    // operator is told, and an unchanged address that failed tells nothing.
    const auto logged = [](const char* what) {
        return [what](int status, QJsonObject reply) { qDebug() << what << status << reply; };
    };
    DeviceServer::instance()->transdata(
        QStringLiteral("frmOnvifPara"), 1, 1,
        QJsonObject{{QStringLiteral("adaptiveIp"), ui->checkBox_onvif->isChecked() ? 1 : 0},
                    {QStringLiteral("Timeout"), ui->spinBox_onvif_timeout->value()}},
        logged("set onvif"));
    if (!ui->checkBox_hik->isHidden()) {
        DeviceServer::instance()->transdata(
            QStringLiteral("frmThirdPartyProtocols"), 1, 1,
            QJsonObject{
                {QStringLiteral("HK"), QJsonObject{{QStringLiteral("Enable"), ui->checkBox_hik->isChecked() ? 1 : 0}}}},
            logged("set third-party protocols"));
    }

    // Keys the tab does not show (the MAC, for one) go back as the camera sent them.
    QJsonObject data = m_jsonNetwork;
    const QString oldIp = data.value(QStringLiteral("DVRIP")).toString();
    const int oldDhcp = data.value(QStringLiteral("UseDhcp")).toInt(0);
    const QString newIp = ui->lineEdit_ip->text();
    const int newDhcp = ui->radioButton_dhcp->isChecked() ? 1 : 0;
    data.insert(QStringLiteral("UseDhcp"), newDhcp);
    data.insert(QStringLiteral("DVRIP"), newIp);
    data.insert(QStringLiteral("DVRIPMask"), ui->lineEdit_subnet_mask->text());
    data.insert(QStringLiteral("GatewayIpAddr"), ui->lineEdit_gateway->text());
    data.insert(QStringLiteral("DnsServer1IpAddr"), ui->lineEdit_dns_1->text());
    data.insert(QStringLiteral("DnsServer2IpAddr"), ui->lineEdit_dns_2->text());

    const std::shared_ptr<Guard> guard = m_pGuard;
    DeviceServer::instance()->transdata(QStringLiteral("frmNetworkSettings"), 1, 1, data,
                                        [guard, oldIp, oldDhcp, newIp, newDhcp](int status, QJsonObject reply) {
                                            qDebug() << "set network" << status << reply;
                                            if (status == 0) {
                                                post_message(guard, T("Public.SetSuccess"));
                                                return;
                                            }
                                            // A camera that moved to a new address (or to DHCP) may not answer
                                            // on the old one any more, so a failure there proves nothing.
                                            const bool unchanged =
                                                newIp == oldIp && (newDhcp == oldDhcp || newDhcp != 1);
                                            if (!unchanged)
                                                post_message(guard, T("Tips.SetNetworkTips"));
                                        });
}
