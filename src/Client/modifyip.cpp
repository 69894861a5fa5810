#include "modifyip.h"
#include "ui_modifyip.h"

#include "ipmodification.h"
#include "public_translate.h"

#include <QMessageBox>

ModifyIp::ModifyIp(QWidget* parent, const PUBLIC_SearchDeviceInfo& record)
    : QDialog(parent), m_strIp(record.localIp), m_strNetMask(record.netMask), m_strGateWay(record.gateWay),
      ui(new Ui::ModifyIp)
{
    ui->setupUi(this);
    // Close button only; some platforms show it only together with the system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);

    translate_ui();
    ui->lineEdit_ip->setText(m_strIp);
    ui->lineEdit_netmask->setText(m_strNetMask);
    ui->lineEdit_gateway->setText(m_strGateWay);
    // Enter in a field confirms, as the operator expects from a small form.
    ui->btn_ok->setDefault(true);
    ui->btn_cancel->setAutoDefault(false);

    connect(ui->btn_ok, &QPushButton::clicked, this, &ModifyIp::slot_click_ok);
    connect(ui->btn_cancel, &QPushButton::clicked, this, &ModifyIp::slot_click_cancel);
}

ModifyIp::~ModifyIp()
{
    delete ui;
}

void ModifyIp::translate_ui()
{
    setWindowTitle(PUBLIC_Translate(QStringLiteral("LineStation.ModifyIp")));
    ui->label_ip->setText(PUBLIC_Translate(IpModification::field_key(IpModification::Field::Address)));
    ui->label_netmask->setText(PUBLIC_Translate(IpModification::field_key(IpModification::Field::NetMask)));
    ui->label_gateway->setText(PUBLIC_Translate(IpModification::field_key(IpModification::Field::Gateway)));
    // The labels are buddies, but a screen reader should not depend on that.
    ui->lineEdit_ip->setAccessibleName(ui->label_ip->text());
    ui->lineEdit_netmask->setAccessibleName(ui->label_netmask->text());
    ui->lineEdit_gateway->setAccessibleName(ui->label_gateway->text());
    ui->btn_ok->setText(PUBLIC_Translate(QStringLiteral("Public.Confirm")));
    ui->btn_cancel->setText(PUBLIC_Translate(QStringLiteral("Public.Cancel")));
}

void ModifyIp::slot_click_ok()
{
    const QString ip = ui->lineEdit_ip->text();
    const QString netMask = ui->lineEdit_netmask->text();
    const QString gateWay = ui->lineEdit_gateway->text();

    // The station layer owns the rule, so the command line refuses what this refuses.
    const IpModification::Field invalid = IpModification::first_invalid(ip, netMask, gateWay);
    if (invalid != IpModification::Field::None) {
        QMessageBox box(QMessageBox::Warning, PUBLIC_Translate(QStringLiteral("Hint.Hint")),
                        IpModification::input_error(invalid), QMessageBox::NoButton, this);
        box.addButton(PUBLIC_Translate(QStringLiteral("Public.Confirm")), QMessageBox::AcceptRole);
        box.exec();
        return;
    }

    emit sig_modify_ip(ip, netMask, gateWay);
    accept();
}

void ModifyIp::slot_click_cancel()
{
    reject();
}
