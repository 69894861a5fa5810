// Live video and talk-back: two stream workers, each on its own thread.
#include "linestation.h"
#include "ui_linestation.h"

#include "keypad.h"
#include "loginsequence.h"
#include "public_translate.h"
#include "streamworker.h"
#include "testitems.h"

#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStyle>

namespace {
// Where the video and the PTZ panel return to after full screen (the .ui's layout).
constexpr int kVideoStretch = 5;
constexpr int kPtzPanelIndex = 2;
} // namespace

StreamWorker* LineStation::start_stream_worker(QThread* thread, int channel)
{
    auto* worker = new StreamWorker(this);
    worker->set_channel(channel);
    worker->moveToThread(thread);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &LineStation::sig_open_realTime_by_thread, worker, &StreamWorker::slot_open_realtime);
    connect(this, &LineStation::sig_close_realtime_by_thread, worker, &StreamWorker::slot_close_realtime);
    connect(worker, &StreamWorker::sig_video_test, this, [this, channel](bool ok) { slot_video_test(ok, channel); });
    if (channel == 1) {
        // Sound goes through the first lens only: the PC has one capture to give.
        connect(this, &LineStation::sig_send_audio_by_thread, worker, &StreamWorker::slot_send_audio);
        connect(this, &LineStation::sig_start_speak_by_thread, worker, &StreamWorker::slot_start_speak);
        connect(this, &LineStation::sig_stop_speak_by_thread, worker, &StreamWorker::slot_stop_speak);
        connect(worker, &StreamWorker::sig_speak_status, this, &LineStation::slot_speak_status);
    }
    connect(worker, &StreamWorker::sig_close_realtime, this,
            [channel] { qDebug() << "sig_close_realtime" << channel; });
    thread->start(QThread::InheritPriority);
    return worker;
}

void LineStation::init_stream_workers()
{
    qRegisterMetaType<quintptr>("quintptr");
    m_pStreamWorker = start_stream_worker(&m_threadStream, 1);
    m_pStreamWorker2 = start_stream_worker(&m_threadStream2, 2);
}

void LineStation::stop_stream_workers()
{
    // Each worker closes its session when it is deleted at its thread's end.
    for (QThread* thread : {&m_threadStream, &m_threadStream2}) {
        thread->quit();
        thread->wait();
    }
    m_pStreamWorker = nullptr;
    m_pStreamWorker2 = nullptr;
}

void LineStation::open_realtime()
{
    // The engine paints through Qt's paint system, so the widgets keep their updates on.
    emit sig_open_realTime_by_thread(quintptr(ui->widget_video_play->winId()), 1);
    if (m_pLogin->sub_type().contains(QLatin1String("gundome")))
        emit sig_open_realTime_by_thread(quintptr(ui->widget_video_play_2->winId()), 2);
}

void LineStation::close_realtime()
{
    emit sig_close_realtime_by_thread();
    const quint64 generation = ++m_nVideoGeneration;
    // Queued behind the close on each worker's thread and posted back from
    // there: when it arrives, everything the worker sent before is in.
    // Workers are stopped before the window goes, so no marker outlives it.
    LineStation* window = this;
    for (StreamWorker* worker : {m_pStreamWorker, m_pStreamWorker2}) {
        if (!worker)
            continue;
        const int index = worker->channel() == 2 ? 1 : 0;
        QMetaObject::invokeMethod(
            worker,
            [window, index, generation] {
                QMetaObject::invokeMethod(
                    window, [window, index, generation] { window->m_nVideoAck[index] = generation; },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
}

void LineStation::slot_video_test(bool ok, int channel)
{
    if (!m_bLoggedIn || m_nVideoAck[channel == 2 ? 1 : 0] != m_nVideoGeneration) {
        qDebug() << "verdict of a closed session dropped";
        return;
    }
    m_pTestItems->video_verdict(ok, channel);
}

void LineStation::slot_start_speak()
{
    if (!m_bManualTest || m_bTalking)
        return;
    m_bTalking = true;
    ui->btn_talk->setDown(true);
    emit sig_start_speak_by_thread();
}

void LineStation::slot_stop_speak()
{
    if (!m_bTalking)
        return;
    m_bTalking = false;
    ui->btn_talk->setDown(false);
    emit sig_stop_speak_by_thread();
}

void LineStation::slot_speak_status(int status)
{
    // The worker's own word on the talk: 2 talking, 0 stopped.
    if (status == 2 || status == 0) {
        ui->label_talk_state->setText(status == 2 ? PUBLIC_Translate(QStringLiteral("LineStation.Talking"))
                                                  : QString());
        ui->btn_talk->setProperty("talking", status == 2);
        ui->btn_talk->style()->unpolish(ui->btn_talk);
        ui->btn_talk->style()->polish(ui->btn_talk);
    }
    if (status >= 0)
        return;
    const QString key = QStringLiteral("Hint.SpeakStatus") + QString::number(status);
    if (status == -5) {
        slot_set_list_info(PUBLIC_Translate(key), QColor(255, 0, 0));
        return;
    }
    // Not exec(): a box must never block the window's own event handling in tests.
    auto* box = new QMessageBox(QMessageBox::Warning, PUBLIC_Translate(QStringLiteral("Hint.Hint")),
                                PUBLIC_Translate(key), QMessageBox::NoButton, this);
    box->addButton(PUBLIC_Translate(QStringLiteral("Public.Confirm")), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool LineStation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == ui->widget_video_play || watched == ui->widget_video_play_2)) {
        toggle_full_screen(static_cast<QWidget*>(watched));
        return true;
    }
    // In full screen the video is a window of its own; its keys are the window's.
    if (watched == ui->widget_play && m_bFullScreen) {
        if (event->type() == QEvent::KeyPress) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
        if (event->type() == QEvent::KeyRelease) {
            keyReleaseEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void LineStation::toggle_full_screen(QWidget* video)
{
    if (!m_bFullScreen) {
        QWidget* other = video == ui->widget_video_play ? ui->widget_video_play_2 : ui->widget_video_play;
        other->hide();
        m_pFullScreenVideo = video;
        emit sig_full_screeen();
        return;
    }
    // The normal layout of the camera shown now, whichever was full screen
    // and whatever camera was shown then.
    ui->widget_video_play->show();
    ui->widget_video_play_2->setVisible(m_pLogin->sub_type().contains(QLatin1String("gundome")));
    emit sig_return_full();
}

void LineStation::slot_full_screeen()
{
    ui->widget_play->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->widget_play->setParent(nullptr);
    ui->widget_play->setWindowFlags(Qt::Window);
    ui->widget_play->setFocusPolicy(Qt::StrongFocus);
    ui->widget_play->showFullScreen();
    ui->widget_play->activateWindow();
    ui->widget_play->setFocus();
    // Keys pressed on the video reach the window as before.
    ui->widget_play->installEventFilter(this);
    m_bFullScreen = true;

    if (!m_pKeyPad) {
        m_pKeyPad = new KeyPad(this);
        m_pKeyPad->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        m_pKeyPad->setWindowTitle(PUBLIC_Translate(QStringLiteral("KeyPad.Title")));
        connect(m_pKeyPad, &KeyPad::sig_key, this, &LineStation::slot_key);
    }
    m_pKeyPad->set_ptz_visible(m_bShowPtzMenu);
    m_pKeyPad->show();
    place_key_pad();

    if (m_bShowPtzMenu && ui->widget_ptz->isEnabled()) {
        ui->widget_ptz->setParent(this, Qt::Tool);
        ui->widget_ptz->setWindowTitle(QStringLiteral("PTZ"));
        const QRect video = ui->widget_play->geometry();
        ui->widget_ptz->adjustSize();
        ui->widget_ptz->move(video.center().x() - ui->widget_ptz->width() / 2,
                             video.bottom() - ui->widget_ptz->height());
        ui->widget_ptz->show();
    }
}

void LineStation::place_key_pad()
{
    // Bottom right of the full-screen video, clear of the PTZ panel in the middle.
    const QRect video = ui->widget_play->geometry();
    m_pKeyPad->adjustSize();
    m_pKeyPad->move(video.right() - m_pKeyPad->width() - 16, video.bottom() - m_pKeyPad->height() - 16);
}

void LineStation::slot_return_full()
{
    if (m_pKeyPad)
        m_pKeyPad->hide();
    ui->widget_play->removeEventFilter(this);
    if (ui->widget_ptz->isWindow()) {
        ui->widget_ptz->setParent(ui->centralwidget, Qt::Widget);
        ui->verticalLayout_devices->insertWidget(kPtzPanelIndex, ui->widget_ptz);
        ui->widget_ptz->show();
    }
    ui->widget_play->setParent(ui->centralwidget, Qt::Widget);
    ui->verticalLayout_video->insertWidget(0, ui->widget_play, kVideoStretch);
    ui->widget_play->setContextMenuPolicy(Qt::NoContextMenu);
    ui->widget_play->show();
    m_bFullScreen = false;
    m_pFullScreenVideo = nullptr;
}
