/*
 * Builds the main window and ties it to the station layer. The constructor sets up the widgets,
 * creates the station objects, translates captions and wires signals in a fixed order, then starts
 * a scroll timer and a prune timer. init_station takes every station part from a single
 * StationTurn and gives TestItems its hooks for confirmation prompts, Wi-Fi probing and label
 * printing. Results come back as ResultLine values, which are added to the list in colour. Closing
 * stops the pipeline and leaves the turn; the destructor then stops the timers and stream workers
 * and releases the device server before freeing the print library and the UI.
 */
#include "linestation.h"
#include "ui_linestation.h"

#include "autotestrun.h"
#include "configexport.h"
#include "deviceserver.h"
#include "keypad.h"
#include "manualupgrade.h"
#include "pipelinestation.h"
#include "public_hostprobes.h"
#include "public_labelprint.h"
#include "public_translate.h"
#include "stationsettings.h"
#include "stationturn.h"
#include "stationwait.h"
#include "testitems.h"
#include "upgradepipeline.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QHeaderView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTimer>

namespace {
// Looks up a Latin-1 key such as "LineStation.Copy" through PUBLIC_Translate.
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}
} // namespace

LineStation::LineStation(QWidget* parent) : QMainWindow(parent), ui(new Ui::LineStation)
{
    // setupUi must come first, because every later step reaches widgets through ui.
    ui->setupUi(this);
    // Without a system title bar, the window is moved by the mouse handlers at the end of this
    // file.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_QuitOnClose, true);
    setFocusPolicy(Qt::StrongFocus);

    // Scrolling every 100 ms keeps the newest line visible, whichever path added it.
    m_timerScroll = new QTimer(this);
    connect(m_timerScroll, &QTimer::timeout, this, &LineStation::slot_list_scoll_to_bottom);
    m_timerScroll->start(100);
    m_strDesktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);

    // The order matters. init_station creates m_pTestItems before connect_widgets calls
    // set_ptz_speed on it, and creates m_pAutoTestRun before apply_settings hands it the test
    // selection.
    init_table();
    init_station();
    translate_ui();
    connect_widgets();
    apply_settings();
    init_print_dll();
    init_stream_workers();

    // This window's eventFilter then receives the events of both video widgets.
    ui->widget_video_play->installEventFilter(this);
    ui->widget_video_play_2->installEventFilter(this);
    auto* micAction = new QAction(T("TestItems.MicTest"), ui->widget_play);
    connect(micAction, &QAction::triggered, this, &LineStation::slot_click_test_mic);
    ui->widget_play->addAction(micAction);
    ui->widget_play->setContextMenuPolicy(Qt::NoContextMenu);

    // Devices the pipeline finished are forgotten a while after.
    m_timerPrune = new QTimer(this);
    connect(m_timerPrune, &QTimer::timeout, this, &LineStation::slot_timer_delete_map_device);
    // kPruneIntervalMs is 60000, so the prune runs once a minute.
    m_timerPrune->start(kPruneIntervalMs);
}

LineStation::~LineStation()
{
    // The timers stop first, so neither the scroll slot nor the prune slot runs while the window's
    // parts are torn down.
    m_timerScroll->stop();
    m_timerPrune->stop();
    stop_stream_workers();
    // Waits for every command callback, so none reaches the station objects
    // after this point.
    DeviceServer::release();
    // ui is deleted last, after the workers and the device server have stopped.
    free_print_dll();
    delete ui;
    qDebug() << "LineStation closed";
}

void LineStation::init_table()
{
    QTableWidget* table = ui->tableWidget_searchdevice;
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    // Three columns: the serial number sits in column 1, between the other two.
    table->setColumnCount(3);
    // The serial number is what the operator reads off the label and compares:
    // its column is never narrower than the longest one listed. Name and
    // address (or number and status) share what is left.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    ui->lineEdit_version->setReadOnly(true);
    ui->lineEdit_SD->setReadOnly(true);
    ui->widget_video_play_2->setVisible(false);
    // Both auto-upgrade groups start unchecked, so the pipeline's options begin with no firmware
    // or config package upgrade.
    ui->groupBox_auto_upgrade_firmware->setChecked(false);
    ui->groupBox_auto_upgrade_config_package->setChecked(false);
    ui->btn_export_lockcfg->setVisible(false);
    for (QWidget* video : {ui->widget_video_play, ui->widget_video_play_2})
        video->setAttribute(Qt::WA_StyledBackground, true);

    ui->listWidget_autotestitem->setWordWrap(true);
    ui->listWidget_autotestitem->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    // The loop watches the item count, not preset. On an empty combo box it adds "1" to "255",
    // each with data equal to its number; items already in the box lower the number added.
    for (int preset = 1; ui->comboBox_preset->count() < 255; ++preset)
        ui->comboBox_preset->addItem(QString::number(preset), preset);
    // The label is set by hand because valueChanged is connected only later, in connect_widgets.
    ui->horizontalSlider_speed->setValue(10);
    ui->label_speed_text->setText(QStringLiteral("10"));

    ui->btn_binocular_adjust->setEnabled(false);
    // The window starts with manual testing off.
    set_manual_test(false);
}

void LineStation::init_station()
{
    // The turn is a child of this window, so Qt deletes it with the window. The pointers taken
    // below are its parts and are not deleted separately.
    m_pTurn = new StationTurn(this);
    m_pWait = m_pTurn->wait();
    m_pTestItems = m_pTurn->items();
    m_pAutoTestRun = m_pTurn->run();
    m_pLogin = m_pTurn->login();
    m_pUpgrade = m_pTurn->upgrade();
    // Every question kind becomes the same modal Confirm/Cancel box; the kind is ignored.
    m_pTestItems->set_confirm_hook([this](TestItems::Question, const QString& text) { return ask(text); });
    m_pTestItems->set_wifi_probe([](const QByteArray& ssid) { return getwifiSignal(ssid); });
    m_pTestItems->set_label_printer([](const QString& sn, const QString& qr, const QString& iccid, const QString& mac) {
        return print_label(sn, qr, iccid, mac);
    });
    m_pExport = new ConfigExport(this);
    init_pipeline();
    init_records();

    connect(m_pTurn, &StationTurn::sig_result_line, this, &LineStation::on_result_line);
    connect(m_pTurn, &StationTurn::sig_progress_line, this, &LineStation::on_progress_line);
    // A new turn clears the panel, the result list and the video, so nothing from the previous
    // camera is left on screen.
    connect(m_pTurn, &StationTurn::sig_turn_begun, this, [this] {
        clear_panel();
        ui->listWidget_autotestitem->clear();
        close_realtime();
    });
    // Emitted before the information queries: the video opens first.
    connect(m_pTurn, &StationTurn::sig_opened, this, &LineStation::sig_login_succ);
    connect(m_pTurn, &StationTurn::sig_manual_testing, this, &LineStation::set_manual_test);
    connect(m_pTurn, &StationTurn::sig_camera_lost, this, &LineStation::close_realtime);
    connect(m_pTurn, &StationTurn::sig_turn_ended, this, &LineStation::clear_panel);
    connect(m_pTestItems, &TestItems::sig_send_audio, this, &LineStation::sig_send_audio_by_thread);
    connect(m_pTestItems, &TestItems::sig_format_sd_busy, this, &LineStation::slot_format_sd);
    // The CCID field follows TestItems directly, with no slot of the window in between.
    connect(m_pTestItems, &TestItems::sig_ccid_changed, ui->lineEdit_ccid, &QLineEdit::setText);
    connect(m_pLogin, &LoginSequence::sig_panel_field, this, &LineStation::slot_panel_field);
    connect(m_pExport, &ConfigExport::sig_export_result, this, &LineStation::slot_export_result);
}

void LineStation::translate_ui()
{
    setWindowTitle(T("LineStation.AppTitle"));
    ui->label_title->setText(T("Public.ClientName"));
    ui->btn_min->setAccessibleName(T("LineStation.Minimise"));
    ui->btn_close->setAccessibleName(T("LineStation.CloseWindow"));
    ui->btn_searchdevice->setText(T("LineStation.SeachDevice"));
    ui->btn_modify_ip->setText(T("LineStation.ModifyIp"));
    // The caption follows m_bExecuting, so it matches the current run state whenever translate_ui
    // runs.
    ui->btn_start_perform->setText(T(m_bExecuting ? "LineStation.StopAutoDraw" : "LineStation.AutoDraw"));
    ui->groupBox_auto_set_item->setAccessibleName(T("LineStation.AutoDraw"));
    set_table_headers();
    ui->groupBox_auto_upgrade_firmware->setTitle(T("LineStation.AutoUpgradeFirmware"));
    ui->groupBox_auto_upgrade_config_package->setTitle(T("LineStation.AutoUpgradeConfigPackage"));
    ui->checkBox_lock_config->setText(T("LineStation.LockParam"));
    ui->lineEdit_firmware->setAccessibleName(T("LineStation.FirmwareUpgrade"));
    ui->lineEdit_config_package->setAccessibleName(T("LineStation.ConfigPackageUpgrade"));
    ui->btn_browse_firmware->setText(T("TestItems.Browse"));
    ui->btn_browse_config_package->setText(T("TestItems.Browse"));

    ui->groupBox_info->setTitle(T("LineStation.VersionInfo"));
    ui->label_version->setText(T("TestItems.VersionInfo"));
    ui->label_SD->setText(T("LineStation.SDCapacity"));
    ui->label_light_mode->setText(T("LineStation.LightMode"));
    ui->label_light_control->setText(T("LineStation.LightControl"));
    ui->label_sn->setText(T("TestItems.SNInfo"));
    ui->label_p2purl->setText(T("LineStation.P2PUrl"));
    // Each label becomes its edit's buddy, and its current text becomes the edit's accessible
    // name. This must follow the setText calls above; label_ccid and label_imei keep whatever text
    // they already hold.
    const QList<QPair<QLabel*, QLineEdit*>> fields{{ui->label_version, ui->lineEdit_version},
                                                   {ui->label_SD, ui->lineEdit_SD},
                                                   {ui->label_light_mode, ui->lineEdit_light_mode},
                                                   {ui->label_light_control, ui->lineEdit_light_control},
                                                   {ui->label_sn, ui->lineEdit_sn},
                                                   {ui->label_ccid, ui->lineEdit_ccid},
                                                   {ui->label_imei, ui->lineEdit_imei},
                                                   {ui->label_p2purl, ui->lineEdit_p2purl}};
    for (const auto& field : fields) {
        field.first->setBuddy(field.second);
        field.second->setAccessibleName(field.first->text());
    }
    // Each copy button is named "Copy" followed by its field's label, so buttons that share the
    // same visible caption stay distinct for assistive tools.
    const QList<QPair<QPushButton*, QLabel*>> copies{{ui->btn_copy_sn, ui->label_sn},
                                                     {ui->btn_copy_ccid, ui->label_ccid},
                                                     {ui->btn_copy_imei, ui->label_imei},
                                                     {ui->btn_copy_p2purl, ui->label_p2purl}};
    for (const auto& copy : copies) {
        copy.first->setText(T("LineStation.Copy"));
        copy.first->setAccessibleName(T("LineStation.Copy") + QLatin1Char(' ') + copy.second->text());
    }

    ui->groupBox_manual_test->setTitle(T("LineStation.ManualTestItem"));
    ui->btn_test_led->setText(T("TestItems.FillLightTest"));
    ui->btn_test_alarm_light->setText(T("TestItems.AlarmLightTest"));
    ui->btn_test_ircut_day->setText(T("TestItems.IRCutDayTest"));
    ui->btn_test_ircut_night->setText(T("TestItems.IRCutNightTest"));
    ui->btn_test_loudspeaker->setText(T("TestItems.LoudspeakerTest"));
    ui->btn_test_mic->setText(T("TestItems.MicTest"));
    ui->btn_test_wifi_signal->setText(T("TestItems.WifiSignalTest"));
    ui->btn_ptz->setText(T("TestItems.PTZTest"));
    ui->btn_print->setText(T("TestItems.Print"));
    ui->btn_restore_all->setText(T("TestItems.RestoreAll"));
    ui->btn_format_sd->setText(T("TestItems.FormatSD"));
    ui->btn_start_auto_test->setText(T("TestItems.StartAutoTest"));

    ui->groupBox_manual_setting->setTitle(T("LineStation.ManualSettingItem"));
    ui->btn_config->setText(T("SystemConfig.SystemConfig"));
    ui->btn_print_set->setText(T("TestItems.LabelSet"));
    ui->btn_modify_device_config->setText(T("TestItems.ModifyDeviceConfig"));
    ui->btn_export_device_config->setText(T("TestItems.ExportDeviceConfig"));
    ui->btn_upgrade_config->setText(T("TestItems.UpgradeConfig"));
    ui->btn_upload_audio_file->setText(T("TestItems.UploadAudiofile"));
    ui->btn_audio_file_speech->setText(T("LineStation.SelectAudioAlarmFile"));
    ui->btn_motor_config->setText(T("MotorCfg.MotorCfg"));
    ui->btn_export_lockcfg->setText(T("TestItems.ExportCustomConfigUpdate"));

    ui->label_result->setText(T("LineStation.AutoTestItem"));
    ui->btn_export_records->setText(T("LineStation.ExportRecords"));
    ui->listWidget_autotestitem->setAccessibleName(T("LineStation.AutoTestItem"));
    ui->tableWidget_searchdevice->setAccessibleName(T("LineStation.SeachDevice"));
    ui->btn_talk->setText(T("LineStation.Talk"));
    ui->widget_video_play->setAccessibleName(T("TestItems.VideoTest") + QStringLiteral(" 1"));
    ui->widget_video_play_2->setAccessibleName(T("TestItems.VideoTest") + QStringLiteral(" 2"));

    // The PTZ panel: arrows are named in words, numbers are their own names.
    const QList<QPair<QPushButton*, QString>> ptz{{ui->btn_up, T("KeyPad.Up")},
                                                  {ui->btn_down, T("KeyPad.Down")},
                                                  {ui->btn_left, T("KeyPad.Left")},
                                                  {ui->btn_right, T("KeyPad.Right")},
                                                  {ui->btn_left_up, T("TestItems.UpLeft")},
                                                  {ui->btn_right_up, T("TestItems.UpRight")},
                                                  {ui->btn_left_down, T("TestItems.DownLeft")},
                                                  {ui->btn_right_down, T("TestItems.DownRight")}};
    for (const auto& button : ptz)
        button.first->setAccessibleName(button.second);
    ui->btn_lens_correct->setText(T("TestItems.LensCorrect"));
    ui->btn_zoom_plus->setText(T("LineStation.PtzZoomIn"));
    ui->btn_zoom_minus->setText(T("LineStation.PtzZoomOut"));
    ui->btn_focus_plus->setText(T("LineStation.PtzFocusNear"));
    ui->btn_focus_minus->setText(T("LineStation.PtzFocusFar"));
    ui->btn_preset_set->setText(T("LineStation.PresetSet"));
    ui->btn_preset_call->setText(T("LineStation.PresetCall"));
    ui->btn_binocular_adjust->setText(T("LineStation.BinocularAdjust"));
    ui->label_speed->setText(T("LineStation.PtzSpeed"));
    // The buddy and the accessible name are set after setText, so both use the translated caption.
    ui->label_speed->setBuddy(ui->horizontalSlider_speed);
    ui->horizontalSlider_speed->setAccessibleName(ui->label_speed->text());
    ui->comboBox_preset->setAccessibleName(T("LineStation.Preset"));
}

void LineStation::connect_widgets()
{
    // The PTZ panel is wired before the generic buttons.
    init_ptz_panel();
    connect(ui->btn_close, &QPushButton::clicked, this, &LineStation::slot_close);
    connect(ui->btn_min, &QPushButton::clicked, this, &LineStation::slot_min);
    connect(ui->btn_searchdevice, &QPushButton::clicked, this, &LineStation::slot_click_searchdevice);
    connect(ui->btn_modify_ip, &QPushButton::clicked, this, &LineStation::slot_click_modifyip);
    connect(ui->btn_copy_sn, &QPushButton::clicked, this, &LineStation::slot_click_copy_sn);
    connect(ui->btn_copy_ccid, &QPushButton::clicked, this, &LineStation::slot_click_copy_ccid);
    connect(ui->btn_copy_imei, &QPushButton::clicked, this, &LineStation::slot_click_copy_imei);
    connect(ui->btn_copy_p2purl, &QPushButton::clicked, this, &LineStation::slot_click_copy_p2purl);
    connect(ui->tableWidget_searchdevice, &QTableWidget::cellDoubleClicked, this,
            &LineStation::slot_table_search_dbclicked);
    connect(ui->tableWidget_searchdevice->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &LineStation::slot_device_sort_by_column);
    connect(ui->btn_config, &QPushButton::clicked, this, &LineStation::slot_click_config);
    connect(ui->btn_print_set, &QPushButton::clicked, this, &LineStation::slot_click_print_config);
    connect(ui->btn_modify_device_config, &QPushButton::clicked, this, &LineStation::slot_click_device_config_modify);
    connect(ui->btn_export_device_config, &QPushButton::clicked, this, &LineStation::slot_click_device_config_export);
    connect(ui->btn_export_lockcfg, &QPushButton::clicked, this, &LineStation::slot_click_export_lockcfg);
    connect(ui->btn_browse_firmware, &QPushButton::clicked, this, &LineStation::slot_click_browse_firmware);
    connect(ui->btn_browse_config_package, &QPushButton::clicked, this, &LineStation::slot_click_browse_config_package);
    connect(ui->btn_start_perform, &QPushButton::clicked, this, &LineStation::slot_click_perform);
    connect(ui->btn_upgrade_config, &QPushButton::clicked, this, &LineStation::slot_click_upgrade_config);
    connect(ui->btn_upload_audio_file, &QPushButton::clicked, this, &LineStation::slot_click_upload_audio_file);
    connect(ui->btn_motor_config, &QPushButton::clicked, this, &LineStation::slot_click_test_motor_config);
    connect(ui->btn_audio_file_speech, &QPushButton::clicked, this, &LineStation::slot_click_audio_file_speech);
    connect(ui->groupBox_auto_upgrade_firmware, &QGroupBox::toggled, this, &LineStation::refresh_pipeline_options);
    connect(ui->groupBox_auto_upgrade_config_package, &QGroupBox::toggled, this,
            &LineStation::refresh_pipeline_options);
    connect(ui->checkBox_lock_config, &QCheckBox::toggled, this, &LineStation::refresh_pipeline_options);

    connect(ui->btn_test_led, &QPushButton::clicked, this, &LineStation::slot_click_test_led);
    connect(ui->btn_test_alarm_light, &QPushButton::clicked, this, &LineStation::slot_click_test_alarm_light);
    connect(ui->btn_test_ircut_day, &QPushButton::clicked, this, &LineStation::slot_click_test_ircut_day);
    connect(ui->btn_test_ircut_night, &QPushButton::clicked, this, &LineStation::slot_click_test_ircut_night);
    connect(ui->btn_test_loudspeaker, &QPushButton::clicked, this, &LineStation::slot_click_test_loudspeaker);
    connect(ui->btn_test_mic, &QPushButton::clicked, this, &LineStation::slot_click_test_mic);
    connect(ui->btn_test_wifi_signal, &QPushButton::clicked, this, &LineStation::slot_click_test_wifi_signal);
    connect(ui->btn_4G_5G, &QPushButton::clicked, this, &LineStation::slot_click_test_4g5g);
    connect(ui->btn_ptz, &QPushButton::clicked, this, &LineStation::slot_click_test_ptz);
    connect(ui->btn_print, &QPushButton::clicked, this, &LineStation::slot_click_test_print);
    connect(ui->btn_restore_all, &QPushButton::clicked, this, &LineStation::slot_click_restore);
    connect(ui->btn_format_sd, &QPushButton::clicked, this, &LineStation::slot_click_format_sd);
    connect(ui->btn_start_auto_test, &QPushButton::clicked, this, &LineStation::slot_click_start_auto_test);
    connect(ui->btn_export_records, &QPushButton::clicked, this, &LineStation::slot_click_export_records);
    connect(ui->btn_talk, &QPushButton::pressed, this, &LineStation::slot_start_speak);
    connect(ui->btn_talk, &QPushButton::released, this, &LineStation::slot_stop_speak);
    // The slider drives both the shown number and the PTZ speed in TestItems.
    connect(ui->horizontalSlider_speed, &QSlider::valueChanged, this, [this](int value) {
        ui->label_speed_text->setText(QString::number(value));
        m_pTestItems->set_ptz_speed(value);
    });
    // valueChanged fires only on a change, so the starting speed is pushed once by hand.
    m_pTestItems->set_ptz_speed(ui->horizontalSlider_speed->value());

    // These connect the window's own signals to its slots. Without a connection type, an emission
    // from another thread is queued to this thread.
    connect(this, &LineStation::sig_search_device_info, this, &LineStation::slot_search_device_info);
    connect(this, &LineStation::sig_set_list_info, this, &LineStation::slot_set_list_info);
    connect(this, &LineStation::sig_login_succ, this, &LineStation::slot_login_succ);
    connect(this, &LineStation::sig_full_screeen, this, &LineStation::slot_full_screeen);
    connect(this, &LineStation::sig_return_full, this, &LineStation::slot_return_full);
    // The last three are always queued, so even an emission from the GUI thread runs its slot
    // later, from the event loop.
    connect(this, &LineStation::sig_update_table_item_state, this, &LineStation::slot_update_table_item_state,
            Qt::QueuedConnection);
    connect(this, &LineStation::sig_show_ptzcfg_result, this, &LineStation::slot_show_ptzcfg_result,
            Qt::QueuedConnection);
    connect(this, &LineStation::sig_show_customcfg_result, this, &LineStation::slot_show_customcfg_result,
            Qt::QueuedConnection);
}

void LineStation::apply_settings()
{
    // Settings are read from the default path with the Window defaults; only the test selection
    // and the PTZ-menu flag are taken.
    StationSettings settings;
    settings.read(StationSettings::default_path(), StationSettings::Defaults::Window);
    m_pAutoTestRun->set_selection(AutoTestRun::selection_of(settings));
    m_bShowPtzMenu = settings.showPtzMenu;
}

void LineStation::slot_close()
{
    // close() goes through closeEvent, which stops the pipeline and leaves the turn.
    close();
}

void LineStation::closeEvent(QCloseEvent* event)
{
    // Nested waits must end before the application can: stop a run and
    // leave the login's information wait.
    // No upgrade step may be left working on a camera once the window is gone.
    m_pPipelineStation->stop();
    m_pTurn->leave();
    QMainWindow::closeEvent(event);
}

void LineStation::slot_min()
{
    showMinimized();
}

QColor LineStation::color_of(ResultLine::Color color)
{
    // Prompt, and any value not listed, falls through to black.
    switch (color) {
    case ResultLine::Fail:
        return QColor(255, 0, 0);
    case ResultLine::Pass:
        // Full green is unreadable on white from a step away.
        return QColor(0, 150, 0);
    case ResultLine::Marker:
        return QColor(0, 0, 255);
    case ResultLine::Prompt:
        break;
    }
    return QColor(0, 0, 0);
}

void LineStation::on_result_line(const ResultLine& line)
{
    slot_set_list_info(line.text, color_of(line.color));
}

void LineStation::on_progress_line(const ResultLine& line, bool replace)
{
    // Replacing changes only the last line's text, and its colour stays. An empty list gets a new
    // line instead.
    QListWidget* list = ui->listWidget_autotestitem;
    if (replace && list->count() > 0)
        list->item(list->count() - 1)->setText(line.text);
    else
        on_result_line(line);
}

void LineStation::slot_set_list_info(QString text, QColor color)
{
    // Every line is bold at 16 pixels, in the colour given.
    auto* item = new QListWidgetItem(text);
    QFont font = item->font();
    font.setPixelSize(16);
    font.setWeight(QFont::Bold);
    item->setFont(font);
    item->setForeground(color);
    ui->listWidget_autotestitem->addItem(item); // the list owns the item
}

void LineStation::slot_list_scoll_to_bottom()
{
    if (ui->listWidget_autotestitem->count() > 0)
        ui->listWidget_autotestitem->scrollToBottom();
}

bool LineStation::ask(const QString& text)
{
    // The buttons are added by hand so their captions are translated. Only the Confirm button
    // returns true; Cancel, or Escape, which picks the reject button, returns false.
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::NoButton, this);
    QPushButton* ok = box.addButton(T("Public.Confirm"), QMessageBox::AcceptRole);
    box.addButton(T("Public.Cancel"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == ok;
}

void LineStation::mousePressEvent(QMouseEvent* event)
{
    // A left press inside the title area stores the offset from the frame's top-left corner; any
    // other press clears it. Example: frame at (100,50) and a press at global (130,60) give
    // (30,10).
    if (event->button() == Qt::LeftButton && ui->widget_title->geometry().contains(event->pos()))
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
    else
        m_dragOffset = QPoint();
    QMainWindow::mousePressEvent(event);
}

void LineStation::mouseMoveEvent(QMouseEvent* event)
{
    // With an offset of (30,10), dragging to global (300,200) moves the window to (270,190). A
    // null offset means no drag is active, and a maximized window never moves.
    if ((event->buttons() & Qt::LeftButton) && !m_dragOffset.isNull() && !isMaximized())
        move(event->globalPos() - m_dragOffset);
    QMainWindow::mouseMoveEvent(event);
}
