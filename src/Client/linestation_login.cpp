// Logging in to the camera the operator double-clicks, and its panel.
#include "linestation.h"
#include "ui_linestation.h"

#include "autotestrun.h"
#include "deviceserver.h"
#include "manualupgrade.h"
#include "public_translate.h"
#include "stationturn.h"
#include "testitems.h"
#include "upgradepipeline.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QTimer>

namespace {
// How long, in milliseconds, the device table stays disabled after a double-click. The timer ends
// the guard whether or not the login has finished.
constexpr int kLoginGuardMs = 3000;
}

// Returns the panel to its logged-out state. Manual test and the logged-in flag are turned off,
// and every info field is emptied. The calibration and export buttons stay disabled until
// slot_login_succ enables them again.
void LineStation::clear_panel()
{
    set_manual_test(false);
    m_bLoggedIn = false;
    for (QLineEdit* field : {ui->lineEdit_version, ui->lineEdit_SD, ui->lineEdit_light_mode, ui->lineEdit_light_control,
                             ui->lineEdit_sn, ui->lineEdit_ccid, ui->lineEdit_imei, ui->lineEdit_p2purl})
        field->clear();
    ui->btn_binocular_adjust->setEnabled(false);
    ui->btn_export_device_config->setEnabled(false);
    // Resets PtzControl and BinocularCalibration, each only if it exists.
    reset_ptz();
    // A format still under way belongs to the camera left behind.
    ui->btn_format_sd->setEnabled(true);
    // A talk session still running is stopped here, so it does not carry over to the next camera.
    if (m_bTalking)
        slot_stop_speak();
}

// Ignored while the pipeline runs or while an earlier double-click's guard is still active. The
// guard starts before the row is checked, so even a click on an unknown row locks the table for
// kLoginGuardMs.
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

    // Column 1 holds the serial number, which is the key of m_mapDevice. A missing cell or an
    // unknown serial returns without starting a turn.
    const QTableWidgetItem* cell = ui->tableWidget_searchdevice->item(row, 1);
    if (!cell || !m_mapDevice.contains(cell->text()))
        return;
    // The options are set before begin, so the turn uses the current upgrade check boxes and file
    // paths.
    m_pTurn->set_upgrade(upgrade_choice());
    m_pTurn->begin(m_mapDevice.value(cell->text()));
}

// Runs once the turn reports a successful login.
void LineStation::slot_login_succ()
{
    // The turn is logged in (and upgraded): the view follows.
    ui->widget_video_play_2->setVisible(m_pLogin->sub_type().contains(QLatin1String("gundome")));
    // The second video widget appears only for a sub type containing "gundome", and the
    // calibration button is enabled only for one containing "binocular".
    ui->btn_binocular_adjust->setEnabled(m_pLogin->sub_type().contains(QLatin1String("binocular")));
    m_bLoggedIn = true;
    ui->btn_export_device_config->setEnabled(true);
    open_realtime();
}

void LineStation::slot_detection_serialnum(QString serial)
{
    ui->lineEdit_sn->setText(serial);
}

// Routes each field reported by LoginSequence to its line edit. The serial number goes through
// slot_detection_serialnum instead.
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

void LineStation::slot_click_copy_sn()
{
    // Copies whatever the field shows at the moment. This is empty after clear_panel.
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
