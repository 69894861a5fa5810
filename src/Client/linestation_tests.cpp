// The test items from buttons, keys and the key pad; the automatic run;
// exporting the records.
#include "linestation.h"
#include "ui_linestation.h"

#include "autotestrun.h"
#include "deviceserver.h"
#include "keypad.h"
#include "ptzcode.h"
#include "public_translate.h"
#include "stationturn.h"
#include "testitems.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>

namespace {
// Looks up the translated text for a key, reading the key as Latin-1.
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}
} // namespace

// Sets the flag that every manual test slot checks, and enables or disables the buttons and the
// PTZ panel to match it.
void LineStation::set_manual_test(bool on)
{
    m_bManualTest = on;
    // The buttons show what the keys already refuse.
    for (QPushButton* button :
         {ui->btn_test_led, ui->btn_test_alarm_light, ui->btn_test_ircut_day, ui->btn_test_ircut_night,
          ui->btn_test_loudspeaker, ui->btn_test_mic, ui->btn_test_wifi_signal, ui->btn_4G_5G, ui->btn_ptz,
          ui->btn_print, ui->btn_restore_all, ui->btn_format_sd, ui->btn_start_auto_test, ui->btn_talk,
          ui->btn_upgrade_config, ui->btn_upload_audio_file, ui->btn_audio_file_speech, ui->btn_motor_config})
        button->setEnabled(on);
    ui->widget_ptz->setEnabled(on);
}

void LineStation::slot_click_test_led()
{
    // Keys and the key pad call these slots directly, so this check also refuses them when manual
    // test is off.
    if (m_bManualTest)
        m_pTestItems->test_fill_light();
}

void LineStation::slot_click_test_alarm_light()
{
    if (m_bManualTest)
        m_pTestItems->test_alarm_light();
}

void LineStation::slot_click_test_ircut_day()
{
    if (m_bManualTest)
        m_pTestItems->test_ircut_day();
}

void LineStation::slot_click_test_ircut_night()
{
    if (m_bManualTest)
        m_pTestItems->test_ircut_night();
}

void LineStation::slot_click_test_loudspeaker()
{
    if (m_bManualTest)
        m_pTestItems->test_loudspeaker();
}

void LineStation::slot_click_test_mic()
{
    if (m_bManualTest)
        m_pTestItems->test_mic();
}

void LineStation::slot_click_test_wifi_signal()
{
    if (m_bManualTest)
        m_pTestItems->test_wifi_signal();
}

void LineStation::slot_click_test_4g5g()
{
    if (m_bManualTest)
        m_pTestItems->test_4g5g();
}

void LineStation::slot_click_test_ptz()
{
    if (m_bManualTest)
        m_pTestItems->test_ptz();
}

void LineStation::slot_click_test_print()
{
    if (m_bManualTest)
        m_pTestItems->test_print();
}

void LineStation::slot_click_restore()
{
    if (m_bManualTest)
        m_pTestItems->test_restore(true);
}

void LineStation::slot_click_restore_simple()
{
    if (m_bManualTest)
        m_pTestItems->test_restore_simple();
}

void LineStation::slot_click_format_sd()
{
    if (m_bManualTest)
        m_pTestItems->format_sd();
}

void LineStation::slot_format_sd(bool busy)
{
    // With manual test on and busy true, the button is disabled; it comes back only when busy
    // turns false again.
    ui->btn_format_sd->setEnabled(m_bManualTest && !busy);
}

void LineStation::slot_click_sync_time()
{
    if (m_bManualTest)
        m_pTestItems->sync_time();
}

void LineStation::slot_click_start_auto_test()
{
    // Not gated by m_bManualTest; the turn decides whether an automatic run starts.
    m_pTurn->request_auto_test();
}

void LineStation::keyPressEvent(QKeyEvent* event)
{
    // A held key repeats its press; a move or a talk starts once.
    if (event->isAutoRepeat()) {
        // Accepted and dropped, so a held arrow sends one move and a held T starts one talk; the
        // release sends the matching stop.
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Q:
        slot_click_test_loudspeaker();
        break;
    case Qt::Key_Y:
        slot_click_test_led();
        break;
    case Qt::Key_A:
        slot_click_test_alarm_light();
        break;
    case Qt::Key_S:
        slot_click_test_ircut_day();
        break;
    case Qt::Key_D:
        slot_click_test_ircut_night();
        break;
    case Qt::Key_N:
        slot_click_sync_time();
        break;
    case Qt::Key_B:
        slot_click_restore();
        break;
    case Qt::Key_P:
        break;
    case Qt::Key_V:
        slot_click_format_sd();
        break;
    case Qt::Key_T:
        slot_start_speak();
        break;
    case Qt::Key_Up:
        ptz_move(PtzCode::kUp);
        break;
    case Qt::Key_Down:
        ptz_move(PtzCode::kDown);
        break;
    case Qt::Key_Left:
        ptz_move(PtzCode::kLeft);
        break;
    case Qt::Key_Right:
        ptz_move(PtzCode::kRight);
        break;
    default:
        // Keys not handled here go to QMainWindow and are not accepted by this window.
        QMainWindow::keyPressEvent(event);
        return;
    }
    event->accept();
}

void LineStation::keyReleaseEvent(QKeyEvent* event)
{
    // Repeated releases are ignored too, so a held arrow's movement is not stopped until the key
    // is really let go.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_T:
        slot_stop_speak();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Any arrow release stops the PTZ, whichever direction was moving.
        ptz_move(PtzCode::kStop);
        break;
    default:
        QMainWindow::keyReleaseEvent(event);
        return;
    }
    event->accept();
}

void LineStation::slot_key(int code)
{
    // Handled before the manual test check, so the key pad can always leave full screen.
    if (code == KeyPad::LeaveFullScreen) {
        if (m_bFullScreen && m_pFullScreenVideo)
            toggle_full_screen(m_pFullScreenVideo);
        return;
    }
    // Every other key pad code needs manual test on; unknown codes are ignored.
    if (!m_bManualTest)
        return;
    switch (code) {
    case KeyPad::PtzStop:
        ptz_move(PtzCode::kStop);
        break;
    case KeyPad::LoudspeakerTest:
        slot_click_test_loudspeaker();
        break;
    case KeyPad::FillLightTest:
        slot_click_test_led();
        break;
    case KeyPad::AlarmLightTest:
        slot_click_test_alarm_light();
        break;
    case KeyPad::IrCutDayTest:
        slot_click_test_ircut_day();
        break;
    case KeyPad::IrCutNightTest:
        slot_click_test_ircut_night();
        break;
    case KeyPad::SyncTime:
        slot_click_sync_time();
        break;
    case KeyPad::RestoreConfirm:
        slot_click_restore();
        break;
    case KeyPad::SimpleRestore:
        slot_click_restore_simple();
        break;
    case KeyPad::FormatSd:
        slot_click_format_sd();
        break;
    case KeyPad::PtzUp:
        ptz_move(PtzCode::kUp);
        break;
    case KeyPad::PtzDown:
        ptz_move(PtzCode::kDown);
        break;
    case KeyPad::PtzLeft:
        ptz_move(PtzCode::kLeft);
        break;
    case KeyPad::PtzRight:
        ptz_move(PtzCode::kRight);
        break;
    case KeyPad::PrintTest:
        slot_click_test_print();
        break;
    case KeyPad::PtzTest:
        slot_click_test_ptz();
        break;
    default:
        break;
    }
}

bool LineStation::export_records(const QString& path)
{
    // Writes the records gathered since init_records, not the store's contents, and returns
    // whatever write_csv reports.
    return m_records.write_csv(path);
}

void LineStation::slot_click_export_records()
{
    // With nothing recorded, no file dialog is opened, only a prompt line.
    if (m_records.records().isEmpty()) {
        slot_set_list_info(T("LineStation.NoRecords"), color_of(ResultLine::Prompt));
        return;
    }
    // Suggests the desktop folder, or the home folder when no desktop is known, and puts the
    // current time in the name as year-month-day then hour-minute-second.
    const QString suggested =
        QDir(m_strDesktop.isEmpty() ? QDir::homePath() : m_strDesktop)
            .filePath(QStringLiteral("linestation-records-%1.csv")
                          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QString path =
        QFileDialog::getSaveFileName(this, T("LineStation.ExportRecords"), suggested, QStringLiteral("CSV (*.csv)"));
    // An empty path means the dialog was cancelled, so no message is shown.
    if (path.isEmpty())
        return;
    // The message shows the path with the platform's native separators.
    if (export_records(path))
        slot_set_list_info(T("LineStation.RecordsExported") + QDir::toNativeSeparators(path),
                           color_of(ResultLine::Prompt));
    else
        slot_set_list_info(T("LineStation.RecordsExportFailed") + QDir::toNativeSeparators(path),
                           color_of(ResultLine::Fail));
}
