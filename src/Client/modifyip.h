#pragma once

#include "public_searchdeviceinfo.h"

#include <QDialog>
#include <QString>

namespace Ui {
class ModifyIp;
}

// Asks for a listed camera's new address, mask and gateway, starting from the
// ones its discovery record announced.
//
// Modal, deleted when closed: create it with new, connect sig_modify_ip, then
// exec(). exec() deletes the dialog before it returns, so read the new values
// from the signal (sent just before an accepted close), never from the pointer.
// Rejected means nothing was asked for and nothing is to be sent.
class ModifyIp : public QDialog
{
    Q_OBJECT
public:
    ModifyIp(QWidget* parent, const PUBLIC_SearchDeviceInfo& record);
    ~ModifyIp() override;

signals:
    // Address, mask and gateway as typed; each parses as an IP address.
    void sig_modify_ip(QString ip, QString netMask, QString gateWay);

public slots:
    void slot_click_ok();
    void slot_click_cancel();

private:
    void translate_ui();

    // As the record had them when the dialog opened.
    QString m_strIp;
    QString m_strNetMask;
    QString m_strGateWay;

    Ui::ModifyIp* ui;
};
