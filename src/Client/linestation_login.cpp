// Logging in to the camera the operator double-clicks, and its panel.
#include "linestation.h"
#include "ui_linestation.h"

#include "autotestrun.h"
#include "deviceserver.h"
#include "manualupgrade.h"
#include "public_translate.h"
#include "testitems.h"
#include "upgradepipeline.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QTimer>

namespace {
constexpr int kLoginGuardMs = 3000;
}

void LineStation::clear_panel()
{
    set_manual_test(false);
    m_bLoggedIn = false;
    for (QLineEdit* field : {ui->lineEdit_version, ui->lineEdit_SD, ui->lineEdit_light_mode, ui->lineEdit_light_control,
                             ui->lineEdit_sn, ui->lineEdit_ccid, ui->lineEdit_imei, ui->lineEdit_p2purl})
        field->clear();
    ui->btn_binocular_adjust->setEnabled(false);
    ui->btn_export_device_config->setEnabled(false);
    m_pUpgrade->stop();
    reset_ptz();
    // A format still under way belongs to the camera left behind.
    ui->btn_format_sd->setEnabled(true);
    if (m_bTalking)
        slot_stop_speak();
}

void LineStation::slot_table_search_dbclicked(int row, int /*column*/)
{
    if (m_bExecuting || m_bLogining)
        return;
    m_bLogining = true;
    ui->tableWidget_searchdevice->setEnabled(false);
    QTimer::singleShot(kLoginGuardMs, this, [this] {
        m_bLogining = false;
        ui->tableWidget_searchdevice->setEnabled(true);
    });

    const QTableWidgetItem* cell = ui->tableWidget_searchdevice->item(row, 1);
    if (!cell || !m_mapDevice.contains(cell->text()))
        return;
    const PUBLIC_SearchDeviceInfo info = m_mapDevice.value(cell->text());

    // A run of the camera left behind ends here; its wait is the innermost.
    if (m_pAutoTestRun->running())
        m_pAutoTestRun->slot_click_start_auto_test(true);
    clear_panel();
    ui->listWidget_autotestitem->clear();
    close_realtime();
    m_pLogin->login(info);
}

void LineStation::slot_login_succ()
{
    ui->widget_video_play_2->setVisible(m_pLogin->sub_type().contains(QLatin1String("gundome")));
    ui->btn_binocular_adjust->setEnabled(m_pLogin->sub_type().contains(QLatin1String("binocular")));
    if (m_pLogin->serial_number().isEmpty())
        return;
    if (!m_bExecuting && !upgrade_after_login())
        return;
    m_bLoggedIn = true;
    ui->btn_export_device_config->setEnabled(true);
    open_realtime();
    // Nested wait of at most six seconds; another double-click or a lost
    // camera meanwhile leaves this login behind.
    if (!m_pLogin->query_information())
        return;
    m_pAutoTestRun->slot_click_start_auto_test(m_bExecuting || m_bManualTest);
    if (!m_pLogin->logged_in())
        return;
    if (ui->listWidget_autotestitem->count() > 0) {
        slot_set_list_info(PUBLIC_Translate(QStringLiteral("TestItems.StartManualTesting")), QColor(0, 0, 255));
        set_manual_test(true);
    }
}

void LineStation::slot_detection_serialnum(QString serial)
{
    ui->lineEdit_sn->setText(serial);
}

void LineStation::slot_panel_field(LoginSequence::Field field, QString text)
{
    switch (field) {
    case LoginSequence::Field::Version:
        ui->lineEdit_version->setText(text);
        break;
    case LoginSequence::Field::SdCapacity:
        ui->lineEdit_SD->setText(text);
        break;
    case LoginSequence::Field::LightMode:
        ui->lineEdit_light_mode->setText(text);
        break;
    case LoginSequence::Field::LightControl:
        ui->lineEdit_light_control->setText(text);
        break;
    case LoginSequence::Field::SerialNumber:
        slot_detection_serialnum(text);
        break;
    case LoginSequence::Field::Ccid:
        ui->lineEdit_ccid->setText(text);
        break;
    case LoginSequence::Field::Imei:
        ui->lineEdit_imei->setText(text);
        break;
    case LoginSequence::Field::P2PUrl:
        ui->lineEdit_p2purl->setText(text);
        break;
    }
}

bool LineStation::upgrade_after_login()
{
    const QString serial = m_pLogin->serial_number();
    const quint64 seq = m_pLogin->login_number();
    // Another double-click or a lost camera during an upgrade leaves it behind.
    const auto still_here = [this, seq] { return m_pLogin->login_number() == seq && m_pLogin->logged_in(); };
    if (ui->groupBox_auto_upgrade_firmware->isChecked() && !m_strFirmwarePath.isEmpty()) {
        if (!m_pUpgrade->upload_file(m_strFirmwarePath, ManualUpgrade::Firmware, 0)) {
            if (still_here())
                device_lost();
            return false;
        }
        if (!still_here())
            return false;
    }
    if (ui->groupBox_auto_upgrade_config_package->isChecked() && !m_strConfigPackagePath.isEmpty()) {
        if (!ManualUpgrade::package_matches(m_strConfigPackagePath, serial)) {
            slot_set_list_info(PUBLIC_Translate(QStringLiteral("Tips.ConfigPackageMismatch")), QColor(255, 0, 0));
            device_lost();
            return false;
        }
        const int lock = ui->checkBox_lock_config->isChecked() ? 1 : 0;
        if (!m_pUpgrade->upload_file(m_strConfigPackagePath, ManualUpgrade::ConfigPackage, lock)) {
            if (still_here())
                device_lost();
            return false;
        }
        if (!still_here())
            return false;
    }
    return true;
}

void LineStation::slot_device_offline()
{
    // Under the pipeline the device's turn is over: the next one's begins.
    if (m_bExecuting) {
        end_pipeline_turn();
        return;
    }
    // Only the camera the window shows: a loss reported while another
    // camera's login runs belongs to the camera left behind. During an
    // upgrade the camera is expected to go away and come back.
    if (!m_bLoggedIn || m_pUpgrade->uploading())
        return;
    device_lost();
}

void LineStation::device_lost()
{
    qDebug() << "device offline:" << m_pLogin->serial_number();
    m_pAutoTestRun->device_gone();
    slot_set_list_info(PUBLIC_Translate(QStringLiteral("Hint.DeviceOffline")), QColor(255, 0, 0));
    close_realtime();
    clear_panel();
    m_pLogin->clear();
}

void LineStation::slot_click_copy_sn()
{
    QGuiApplication::clipboard()->setText(ui->lineEdit_sn->text());
}

void LineStation::slot_click_copy_ccid()
{
    QGuiApplication::clipboard()->setText(ui->lineEdit_ccid->text());
}

void LineStation::slot_click_copy_imei()
{
    QGuiApplication::clipboard()->setText(ui->lineEdit_imei->text());
}

void LineStation::slot_click_copy_p2purl()
{
    QGuiApplication::clipboard()->setText(ui->lineEdit_p2purl->text());
}
