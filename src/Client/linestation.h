#pragma once

#include "public_searchdeviceinfo.h"
#include "searchdevicemap.h"

#include <QColor>
#include <QJsonObject>
#include <QMainWindow>
#include <QPoint>
#include <QThread>

namespace Ui {
class LineStation;
}

class QTimer;
class StreamWorker;

// The tool's main window. Each concern lives in its own linestation_*.cpp file.
class LineStation : public QMainWindow
{
    Q_OBJECT
public:
    explicit LineStation(QWidget* parent = nullptr);
    ~LineStation() override;

    static constexpr int kSearchDurationMs = 5000;

signals:
    void sig_search_device_info(PUBLIC_SearchDeviceInfo info);
    void sig_set_list_info(QString text, QColor color);
    void sig_open_realTime_by_thread(quintptr window, int channel);
    void sig_close_realtime_by_thread();
    void sig_send_audio_by_thread();
    void sig_login_succ();
    void sig_start_speak_by_thread();
    void sig_stop_speak_by_thread();

public slots:
    void slot_close();
    void slot_min();
    void slot_click_searchdevice();
    void slot_search_device_info(PUBLIC_SearchDeviceInfo info);
    void slot_set_list_info(QString text, QColor color);
    void slot_list_scoll_to_bottom();
    void slot_table_search_dbclicked(int row, int column);
    void slot_login_succ();
    void slot_video_test(bool ok, int channel);
    void slot_speak_status(int status);
    void slot_click_print_config();
    void slot_device_offline();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void init_table();
    void translate_ui();
    void connect_widgets();
    void finish_search();
    void set_search_buttons_enabled(bool enabled);
    void init_stream_workers();
    void stop_stream_workers();
    StreamWorker* start_stream_worker(QThread* thread, int channel);
    void open_realtime();
    void on_login_reply(quint64 seq, const PUBLIC_SearchDeviceInfo& info, int status, const QJsonObject& reply);
    // Closes both channels; verdicts of what was playing until now are dropped.
    void close_realtime();

    Ui::LineStation* ui;
    QTimer* m_timerScroll = nullptr;
    SearchDeviceMap m_mapDevice;
    bool m_bExecuting = false;
    bool m_bSearching = false;
    QPoint m_dragOffset; // the frameless window is moved by its title bar
    bool m_bLogining = false;
    bool m_bLoggedIn = false;
    // Each double-click's login has its number; a reply of an earlier one
    // (the camera answered after the operator chose another) is dropped.
    quint64 m_nLoginSeq = 0;
    // Each close of the video begins a generation. A worker hands back the
    // generation once it has taken the close, so a verdict it sent before
    // that (the previous camera's) is known to be stale.
    quint64 m_nVideoGeneration = 0;
    quint64 m_nVideoAck[2] = {0, 0};
    QString m_strSerialNumber;
    QString m_strSubType;
    QString m_strMacAddress;
    QThread m_threadStream;
    QThread m_threadStream2;
    StreamWorker* m_pStreamWorker = nullptr;
    StreamWorker* m_pStreamWorker2 = nullptr;
};
