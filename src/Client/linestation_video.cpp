// Live video and talk-back: two stream workers, each on its own thread.
#include "linestation.h"
#include "ui_linestation.h"

#include "public_translate.h"
#include "streamworker.h"

#include <QDebug>
#include <QMessageBox>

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
    if (m_strSubType.contains(QLatin1String("gundome")))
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
    qDebug() << "slot_video_test:" << ok << "ch:" << channel;
    if (!m_bLoggedIn || m_nVideoAck[channel == 2 ? 1 : 0] != m_nVideoGeneration) {
        qDebug() << "verdict of a closed session dropped";
        return;
    }
    QString line = PUBLIC_Translate(QStringLiteral("TestItems.VideoTest")) + QStringLiteral(" : ");
    if (m_strSubType.contains(QLatin1String("gundome")))
        line += QStringLiteral("(%1) ").arg(channel) + PUBLIC_Translate(QStringLiteral("Public.Channel"));
    if (ok)
        slot_set_list_info(line + PUBLIC_Translate(QStringLiteral("Public.Normal")), Qt::black);
    else
        slot_set_list_info(line + PUBLIC_Translate(QStringLiteral("Hint.VideoAbnormal")), Qt::red);
}

void LineStation::slot_speak_status(int status)
{
    if (status >= 0)
        return;
    const QString key = QStringLiteral("Hint.SpeakStatus") + QString::number(status);
    if (status == -5) {
        slot_set_list_info(PUBLIC_Translate(key), Qt::red);
        return;
    }
    // Not exec(): a box must never block the window's own event handling in tests.
    auto* box = new QMessageBox(QMessageBox::Warning, PUBLIC_Translate(QStringLiteral("Hint.Hint")),
                                PUBLIC_Translate(key), QMessageBox::NoButton, this);
    box->addButton(PUBLIC_Translate(QStringLiteral("Public.Confirm")), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
