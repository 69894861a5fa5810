#pragma once

#include "loginsequence.h"
#include "public_searchdeviceinfo.h"
#include "recordsstore.h"
#include "resultline.h"
#include "searchdevicemap.h"
#include "testrecord.h"
#include "upgradepipeline.h"

#include <QColor>
#include <QJsonObject>
#include <QMainWindow>
#include <QMap>
#include <QMutex>
#include <QPoint>
#include <QThread>

namespace Ui {
class LineStation;
}

class AutoTestRun;
class BinocularCalibration;
class ConfigExport;
class ManualUpgrade;
class KeyPad;
class PipelineStation;
class PtzControl;
class StationRecorder;
class StationTurn;
class QTimer;
class StationWait;
class StreamWorker;
class TestItems;
class UpgradePipeline;

// The tool's main window: a view over the station layer (login sequence,
// test items, automatic run, records). Each concern lives in its own
// linestation_*.cpp file.
class LineStation : public QMainWindow
{
    Q_OBJECT
public:
    explicit LineStation(QWidget* parent = nullptr);
    ~LineStation() override;

    static constexpr int kSearchDurationMs = 5000;
    static constexpr int kPruneIntervalMs = 60000;

    // The station layer behind the window, so tests can drive and watch it.
    TestItems* test_items() const { return m_pTestItems; }
    AutoTestRun* auto_test_run() const { return m_pAutoTestRun; }
    LoginSequence* login_sequence() const { return m_pLogin; }
    StationTurn* station_turn() const { return m_pTurn; }
    ConfigExport* config_export() const { return m_pExport; }
    UpgradePipeline* pipeline() const { return m_pPipeline; }
    bool executing() const { return m_bExecuting; }
    const TestRecordLog& records() const { return m_records; }
    RecordsStore* records_store() const { return m_pRecordsStore; }
    StationRecorder* recorder() const { return m_pRecorder; }
    bool manual_testing() const { return m_bManualTest; }
    bool talking() const { return m_bTalking; }
    bool full_screen() const { return m_bFullScreen; }
    KeyPad* key_pad() const { return m_pKeyPad; }
    // Writes the records as CSV; false when the file cannot be written.
    bool export_records(const QString& path);

    // Result-list colours, readable at a distance on the list's white.
    static QColor color_of(ResultLine::Color color);

signals:
    void sig_search_device_info(PUBLIC_SearchDeviceInfo info);
    void sig_open_realTime_by_thread(quintptr window, int channel);
    void sig_close_realtime_by_thread();
    void sig_send_audio_by_thread();
    void sig_login_succ();
    void sig_full_screeen();
    void sig_return_full();
    void sig_set_list_info(QString text, QColor color);
    void sig_update_table_item_state(int row, QString text);
    void sig_start_speak_by_thread();
    void sig_stop_speak_by_thread();
    void sig_preset_call(int preset);
    void sig_get_adjuststatus(bool ok, int mode);
    void sig_show_ptzcfg_result(bool ok, int kind);
    void sig_show_customcfg_result(bool ok);

public slots:
    void slot_close();
    void slot_min();
    void slot_click_searchdevice();
    void slot_search_device_info(PUBLIC_SearchDeviceInfo info);
    void slot_device_sort_by_column(int column);
    void slot_update_table_item_state(int row, QString text);
    void slot_timer_delete_map_device();
    void slot_set_list_info(QString text, QColor color);
    void slot_list_scoll_to_bottom();
    void slot_table_search_dbclicked(int row, int column);
    void slot_login_succ();
    void slot_detection_serialnum(QString serial);
    void slot_panel_field(LoginSequence::Field field, QString text);
    void slot_click_copy_sn();
    void slot_click_copy_ccid();
    void slot_click_copy_imei();
    void slot_click_copy_p2purl();

    void slot_click_modifyip();
    void slot_modify_ip(QString ip, QString netMask, QString gateWay);

    void slot_video_test(bool ok, int channel);
    void slot_speak_status(int status);
    void slot_start_speak();
    void slot_stop_speak();
    void slot_full_screeen();
    void slot_return_full();

    void slot_click_test_led();
    void slot_click_test_alarm_light();
    void slot_click_test_ircut_day();
    void slot_click_test_ircut_night();
    void slot_click_test_loudspeaker();
    void slot_click_test_mic();
    void slot_click_test_wifi_signal();
    void slot_click_test_4g5g();
    void slot_click_test_ptz();
    void slot_click_test_print();
    void slot_click_restore();
    void slot_click_restore_simple();
    void slot_click_format_sd();
    void slot_format_sd(bool busy);
    void slot_click_sync_time();
    void slot_click_start_auto_test();
    void slot_click_export_records();
    void slot_click_records();
    void slot_key(int code);
    void slot_preset_call(int preset);
    void slot_get_adjuststatus(bool ok, int mode);
    void slot_click_binocular_adjust();

    void slot_click_config();
    void slot_click_print_config();

    void slot_click_device_config_modify();
    void slot_click_device_config_export();
    void slot_click_export_lockcfg();
    void slot_export_result(bool ok, int type, int stage, QString path);
    void slot_click_browse_firmware();
    void slot_click_browse_config_package();
    void slot_click_perform();
    void slot_click_upgrade_config();
    void slot_click_upload_audio_file();
    void slot_click_test_motor_config();
    // kind 1: the motor steps; otherwise the PTZ configuration.
    void slot_show_ptzcfg_result(bool ok, int kind);
    void slot_show_customcfg_result(bool ok);
    void slot_click_audio_file_speech();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void init_table();
    void init_pipeline();
    static void search_device_callback(PUBLIC_SearchDeviceInfo info, void* user);
    void set_table_headers();
    // The firmware and package the panel names, for a login or the pipeline.
    UpgradePipeline::Options upgrade_choice() const;
    void refresh_pipeline_options();
    void pipeline_row_added(int row, const QString& serialNo);
    void finish_pipeline_stop();
    void init_station();
    void translate_ui();
    void connect_widgets();
    void apply_settings();
    void finish_search();
    void set_search_buttons_enabled(bool enabled);
    void set_manual_test(bool on);
    void clear_panel();
    void on_progress_line(const ResultLine& line, bool replace);
    void init_stream_workers();
    void stop_stream_workers();
    StreamWorker* start_stream_worker(QThread* thread, int channel);
    void open_realtime();
    // Closes both channels; verdicts of what was playing until now are dropped.
    void close_realtime();
    void toggle_full_screen(QWidget* video);
    void place_key_pad();
    void on_result_line(const ResultLine& line);
    void init_records();
    // A verdict of the window's own (an export) into the records.
    void record_export(const ResultLine& line, const QString& serial);
    // The operator's re-addressing of a camera, as a record of that camera.
    void record_modify_ip(const PUBLIC_SearchDeviceInfo& device, bool ok, const QString& text);
    void show_records_state(const RecordsStore::State& state);
    // The PTZ panel: a view of the command queue and the calibration.
    void init_ptz_panel();
    // A product-test PTZ command (arrows, stop) at the slider's speed.
    void ptz_move(int command);
    // The camera is left: waiting PTZ commands and a calibration end.
    void reset_ptz();
    bool ask(const QString& text);

    Ui::LineStation* ui;
    QThread m_threadStream;
    StreamWorker* m_pStreamWorker = nullptr;
    QThread m_threadStream2;
    StreamWorker* m_pStreamWorker2 = nullptr;
    SearchDeviceMap m_mapDevice;
    bool m_bExecuting = false;
    bool m_bSearching = false;
    bool m_bManualTest = false;
    bool m_bFullScreen = false;
    bool m_bLoggedIn = false;
    bool m_bLogining = false;
    bool m_bModifyingIp = false; // a modify-IP waits for its camera to answer
    bool m_bTalking = false;
    // What the PTZ panel shows: the command queue and the two-lens calibration.
    PtzControl* m_pPtz = nullptr;
    BinocularCalibration* m_pCalibration = nullptr;
    bool m_bShowPtzMenu = false; // the PTZ panel goes along into full screen
    QTimer* m_timerScroll = nullptr;
    QTimer* m_timerPrune = nullptr;
    QString m_strDesktop;
    int m_bSortOrder = 0;
    QMutex m_mutexTable;
    QString m_strModifyIp;
    QString m_strModifyNetMask;
    QString m_strModifyGateway;
    QPoint m_dragOffset; // the frameless window is moved by its title bar
    // Each close of the video begins a generation. A worker hands back the
    // generation once it has taken the close, so a verdict it sent before
    // that (the previous camera's) is known to be stale.
    quint64 m_nVideoGeneration = 0;
    quint64 m_nVideoAck[2] = {0, 0};

    // The camera's turn; the pointers below are its parts.
    StationTurn* m_pTurn = nullptr;
    StationWait* m_pWait = nullptr;
    TestItems* m_pTestItems = nullptr;
    AutoTestRun* m_pAutoTestRun = nullptr;
    LoginSequence* m_pLogin = nullptr;
    ConfigExport* m_pExport = nullptr;
    ManualUpgrade* m_pUpgrade = nullptr;
    PipelineStation* m_pPipelineStation = nullptr;
    UpgradePipeline* m_pPipeline = nullptr; // the pipeline station's
    QString m_strFirmwarePath;
    QString m_strConfigPackagePath;
    TestRecordLog m_records; // what the recorder handed to the store
    RecordsStore* m_pRecordsStore = nullptr;
    StationRecorder* m_pRecorder = nullptr;
    QString m_strRecordsError; // the store's reason last shown in the result list
    KeyPad* m_pKeyPad = nullptr;
    QWidget* m_pFullScreenVideo = nullptr; // the video widget shown full screen
};
