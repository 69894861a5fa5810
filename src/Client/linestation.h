#pragma once

#include "public_searchdeviceinfo.h"
#include "searchdevicemap.h"

#include <QColor>
#include <QMainWindow>
#include <QPoint>

namespace Ui {
class LineStation;
}

class QTimer;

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

public slots:
    void slot_close();
    void slot_min();
    void slot_click_searchdevice();
    void slot_search_device_info(PUBLIC_SearchDeviceInfo info);
    void slot_set_list_info(QString text, QColor color);
    void slot_list_scoll_to_bottom();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void init_table();
    void translate_ui();
    void connect_widgets();
    void finish_search();
    void set_search_buttons_enabled(bool enabled);

    Ui::LineStation* ui;
    QTimer* m_timerScroll = nullptr;
    SearchDeviceMap m_mapDevice;
    bool m_bExecuting = false;
    bool m_bSearching = false;
    QPoint m_dragOffset; // the frameless window is moved by its title bar
};
