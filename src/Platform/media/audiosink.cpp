/*
 * Plays PCM samples through one Qt audio output that lives on the application's main thread.
 * play() and release() may be called from any thread: they only queue work to that thread. The
 * output device is opened lazily by the first write.
 */
#include "audiosink.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDebug>

AudioSink::AudioSink()
{
    // Moving to the main thread makes the queued write() calls, and the QAudioOutput they create,
    // run there whichever thread built the sink.
    moveToThread(QCoreApplication::instance()->thread());
}

AudioSink::~AudioSink() = default;

void AudioSink::play(const QByteArray& pcm)
{
    // The queued call carries its own QByteArray argument, so the caller's buffer may change as
    // soon as play() returns.
    QMetaObject::invokeMethod(this, "write", Qt::QueuedConnection, Q_ARG(QByteArray, pcm));
}

void AudioSink::release()
{
    // deleteLater runs on the owning thread after the writes already queued, so the output is
    // never destroyed under a running write().
    deleteLater();
}

void AudioSink::write(const QByteArray& pcm)
{
    if (m_bNoDevice)
        return;
    if (!m_pOutput) {
        const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
        QAudioFormat format;
        format.setSampleRate(8000);
        format.setChannelCount(1);
        format.setSampleSize(16);
        format.setSampleType(QAudioFormat::SignedInt);
        format.setByteOrder(QAudioFormat::LittleEndian);
        format.setCodec(QStringLiteral("audio/pcm"));
        if (device.isNull() || !device.isFormatSupported(format)) {
            qWarning() << "audio: no output device for 8 kHz mono; the camera's sound is not played";
            // Later calls return at once, so a missing device is reported only once and is never
            // probed again.
            m_bNoDevice = true;
            return;
        }
        m_pOutput = std::make_unique<QAudioOutput>(device, format);
        m_pDevice = m_pOutput->start();
    }
    if (m_pDevice)
        m_pDevice->write(pcm);
}
