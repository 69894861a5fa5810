// Giving the selected camera a new address through the discovery broadcast.
#include "linestation.h"
#include "ui_linestation.h"

#include "deviceserver.h"
#include "ipmodification.h"
#include "modifyip.h"
#include "public_hostprobes.h"
#include "public_translate.h"

#include <QDebug>
#include <QMessageBox>

namespace {
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}
} // namespace

void LineStation::slot_modify_ip(QString ip, QString netMask, QString gateWay)
{
    qDebug() << "slot_modify_ip" << ip << netMask << gateWay;
    m_strModifyIp = ip;
    m_strModifyNetMask = netMask;
    m_strModifyGateway = gateWay;
}

void LineStation::slot_click_modifyip()
{
    // The pipeline re-addresses cameras itself and owns discovery meanwhile.
    if (m_bExecuting || m_bModifyingIp)
        return;
    qDebug() << "modify ip";
    const QList<QTableWidgetItem*> selected = ui->tableWidget_searchdevice->selectedItems();
    qDebug() << "selected items:" << selected.size();
    if (selected.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, T("Hint.Hint"), T("Tips.SelectedNone"), QMessageBox::NoButton, this);
        box.addButton(T("Public.Confirm"), QMessageBox::AcceptRole);
        box.exec();
        return;
    }
    for (int i = 0; i < selected.size(); ++i)
        qDebug() << i << ":" << selected.at(i)->text();
    // The serial number's cell of the selected row, whatever the columns' order on screen.
    const int row = selected.first()->row();
    const QTableWidgetItem* serialCell = ui->tableWidget_searchdevice->item(row, 1);
    if (!serialCell || !m_mapDevice.contains(serialCell->text()))
        return;
    const PUBLIC_SearchDeviceInfo device = m_mapDevice.value(serialCell->text());
    qDebug() << device.netMask << "|" << device.gateWay;

    auto* dialog = new ModifyIp(this, device);
    connect(dialog, &ModifyIp::sig_modify_ip, this, &LineStation::slot_modify_ip);
    // The dialog deletes itself when it closes; exec() hands back its result first.
    if (dialog->exec() != QDialog::Accepted || m_bExecuting)
        return;
    qDebug() << "Accepted";

    // Nothing else may use discovery until the camera confirms: a search
    // would empty the table, the pipeline would take the engine over.
    m_bModifyingIp = true;
    for (QWidget* widget : {ui->btn_searchdevice, ui->btn_modify_ip, ui->btn_start_perform})
        widget->setEnabled(false);
    // While the change waits, every reply serves only its confirmation
    // (the search buttons are off, so no search of the window runs).
    IpModification modification;
    const IpModification::Outcome outcome =
        modification.modify(device, choose_local_ip(), m_strModifyIp, m_strModifyNetMask, m_strModifyGateway);
    m_bModifyingIp = false;
    for (QWidget* widget : {ui->btn_searchdevice, ui->btn_modify_ip, ui->btn_start_perform})
        widget->setEnabled(true);

    if (outcome != IpModification::Outcome::Confirmed) {
        qDebug() << "modify ip failed";
        slot_set_list_info(T("Tips.ModifyIpFailed"), QColor(255, 0, 0));
        record_modify_ip(device, false, T("Tips.ModifyIpFailed"));
        return;
    }
    qDebug() << "modify ip ok";
    const QString done = T("LineStation.ModifyIp") + T("Public.Success") + QStringLiteral("[") + device.localIp +
                         QStringLiteral("]->[") + m_strModifyIp + QStringLiteral("]");
    slot_set_list_info(done, QColor(0, 0, 0));
    record_modify_ip(device, true, done);
    PUBLIC_SearchDeviceInfo moved = device;
    moved.localIp = m_strModifyIp;
    moved.netMask = m_strModifyNetMask;
    moved.gateWay = m_strModifyGateway;
    m_mapDevice.store(moved);
    // The row may have moved while the window waited (a sort); find it by serial number.
    for (int r = 0; r < ui->tableWidget_searchdevice->rowCount(); ++r) {
        const QTableWidgetItem* cell = ui->tableWidget_searchdevice->item(r, 1);
        if (cell && cell->text() == device.serialNo) {
            if (QTableWidgetItem* address = ui->tableWidget_searchdevice->item(r, 2))
                address->setText(m_strModifyIp);
        }
    }
}
