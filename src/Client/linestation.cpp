#include "linestation.h"
#include "ui_linestation.h"

#include "deviceserver.h"
#include "public_labelprint.h"
#include "public_translate.h"

#include <QApplication>
#include <QDebug>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTimer>

LineStation::LineStation(QWidget* parent) : QMainWindow(parent), ui(new Ui::LineStation)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_QuitOnClose, true);
    setFocusPolicy(Qt::StrongFocus);

    m_timerScroll = new QTimer(this);
    connect(m_timerScroll, &QTimer::timeout, this, &LineStation::slot_list_scoll_to_bottom);
    m_timerScroll->start(100);

    init_table();
    translate_ui();
    connect_widgets();
    init_print_dll();
    init_stream_workers();
}

LineStation::~LineStation()
{
    m_timerScroll->stop();
    stop_stream_workers();
    free_print_dll();
    DeviceServer::release();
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
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setColumnCount(3);

    // Re-addressing and the batch pipeline are not offered yet; the search still
    // disables and enables their buttons as it will when they are.
    ui->btn_modify_ip->setVisible(false);
    ui->btn_start_perform->setVisible(false);

    ui->widget_video_play_2->setVisible(false);
    ui->widget_video_play->setStyleSheet(QStringLiteral("background-color: black;"));
    ui->widget_video_play_2->setStyleSheet(QStringLiteral("background-color: black;"));
    ui->widget_video_play->setAttribute(Qt::WA_StyledBackground, true);
    ui->widget_video_play_2->setAttribute(Qt::WA_StyledBackground, true);

    ui->listWidget_autotestitem->setWordWrap(true);
    ui->listWidget_autotestitem->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void LineStation::translate_ui()
{
    setWindowTitle(PUBLIC_Translate(QStringLiteral("LineStation.AppTitle")));
    ui->label_title->setText(PUBLIC_Translate(QStringLiteral("Public.ClientName")));
    ui->btn_searchdevice->setText(PUBLIC_Translate(QStringLiteral("LineStation.SeachDevice")));
    ui->btn_modify_ip->setText(PUBLIC_Translate(QStringLiteral("LineStation.ModifyIp")));
    ui->btn_start_perform->setText(PUBLIC_Translate(QStringLiteral("LineStation.AutoDraw")));
    ui->btn_print_set->setText(PUBLIC_Translate(QStringLiteral("TestItems.LabelSet")));
    ui->tableWidget_searchdevice->setHorizontalHeaderLabels({PUBLIC_Translate(QStringLiteral("LineStation.Name")),
                                                             PUBLIC_Translate(QStringLiteral("LineStation.Serialnum")),
                                                             PUBLIC_Translate(QStringLiteral("LineStation.IPAdress"))});
}

void LineStation::connect_widgets()
{
    connect(ui->btn_close, &QPushButton::clicked, this, &LineStation::slot_close);
    connect(ui->btn_min, &QPushButton::clicked, this, &LineStation::slot_min);
    connect(ui->btn_searchdevice, &QPushButton::clicked, this, &LineStation::slot_click_searchdevice);
    connect(this, &LineStation::sig_search_device_info, this, &LineStation::slot_search_device_info);
    connect(this, &LineStation::sig_set_list_info, this, &LineStation::slot_set_list_info);
    connect(ui->tableWidget_searchdevice, &QTableWidget::cellDoubleClicked, this,
            &LineStation::slot_table_search_dbclicked);
    connect(this, &LineStation::sig_login_succ, this, &LineStation::slot_login_succ, Qt::QueuedConnection);
    connect(ui->btn_print_set, &QPushButton::clicked, this, &LineStation::slot_click_print_config);
    connect(DeviceServer::instance(), &DeviceServer::sig_device_offline, this, &LineStation::slot_device_offline);
}

void LineStation::slot_close()
{
    close();
}

void LineStation::slot_min()
{
    showMinimized();
}

void LineStation::slot_set_list_info(QString text, QColor color)
{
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

void LineStation::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && ui->widget_title->geometry().contains(event->pos()))
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
    else
        m_dragOffset = QPoint();
    QMainWindow::mousePressEvent(event);
}

void LineStation::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && !m_dragOffset.isNull() && !isMaximized())
        move(event->globalPos() - m_dragOffset);
    QMainWindow::mouseMoveEvent(event);
}
