/*
 * Captures 8 kHz mono 16-bit audio from the default input device, or makes a 1 kHz test tone on a
 * timer. It encodes each sample to one µ-law byte and hands fixed-size blocks to the callback.
 * start() picks the source from m_bTone, and read_input() or make_tone() feed their samples into
 * take_samples(). m_pending carries leftover bytes between calls until a full block is ready.
 * stop() ends either source and discards what is pending, and because start() calls it first, a
 * second start replaces the running source.
 */
#include "soundcapture.h"

#include "g711.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QDateTime>
#include <QDebug>
#include <QTimer>

#include <cmath>
#include <vector>

namespace {
constexpr int kSampleRate = 8000;

QAudioFormat capture_format()
{
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setCodec(QStringLiteral("audio/pcm"));
    return format;
}
} // namespace

SoundCapture::SoundCapture(int blockBytes, bool tone, Callback callback, void* user)
    : m_nBlockBytes(blockBytes), m_bTone(tone), m_pCallback(callback), m_pUser(user)
{
}

SoundCapture::~SoundCapture()
{
    stop();
}

bool SoundCapture::tone_requested()
{
    // Setting LINESTATION_CAPTURE_SOURCE to tone asks for the generated tone, and none makes
    // input_available() report no device.
    return qgetenv("LINESTATION_CAPTURE_SOURCE") == "tone";
}

bool SoundCapture::input_available()
{
    if (qgetenv("LINESTATION_CAPTURE_SOURCE") == "none")
        return false;
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
    // The device must accept the exact capture format, because no conversion is attempted.
    return !device.isNull() && device.isFormatSupported(capture_format());
}

bool SoundCapture::start()
{
    stop();
    if (m_bTone) {
        m_pToneTimer = new QTimer(this);
        // The tick only paces the work, since make_tone() takes its sample count from elapsed
        // time.
        m_pToneTimer->setInterval(20);
        connect(m_pToneTimer, &QTimer::timeout, this, &SoundCapture::make_tone);
        m_nToneSamples = 0;
        m_nToneStartMs = QDateTime::currentMSecsSinceEpoch();
        m_pToneTimer->start();
        return true;
    }
    if (!input_available())
        return false;
    m_pInput = std::make_unique<QAudioInput>(QAudioDeviceInfo::defaultInputDevice(), capture_format());
    // The returned device belongs to the QAudioInput, so stop() only clears this pointer.
    m_pDevice = m_pInput->start();
    if (!m_pDevice) {
        m_pInput.reset();
        return false;
    }
    connect(m_pDevice, &QIODevice::readyRead, this, &SoundCapture::read_input);
    return true;
}

void SoundCapture::stop()
{
    if (m_pToneTimer) {
        // The timer is deleted now rather than left to its parent, so a restart never leaves two
        // timers feeding samples.
        delete m_pToneTimer;
        m_pToneTimer = nullptr;
    }
    if (m_pInput) {
        m_pInput->stop();
        m_pInput.reset();
        m_pDevice = nullptr;
    }
    m_pending.clear();
}

void SoundCapture::read_input()
{
    if (!m_pDevice)
        return;
    const QByteArray data = m_pDevice->readAll();
    take_samples(data.constData(), data.size());
}

void SoundCapture::make_tone()
{
    // As many samples as real time asks for, so the tone keeps the camera's pace.
    const qint64 due = (QDateTime::currentMSecsSinceEpoch() - m_nToneStartMs) * kSampleRate / 1000;
    std::vector<int16_t> samples;
    for (; m_nToneSamples < due; ++m_nToneSamples)
        samples.push_back(int16_t(8000 * std::sin(2 * M_PI * 1000.0 * double(m_nToneSamples) / kSampleRate)));
    take_samples(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(int16_t)));
}

void SoundCapture::take_samples(const char* data, qint64 bytes)
{
    const auto* samples = reinterpret_cast<const int16_t*>(data);
    // Only whole 16-bit samples are encoded, since bytes / 2 rounds down.
    for (qint64 i = 0; i < bytes / 2; ++i)
        m_pending.append(char(G711::linear_to_ulaw(samples[i])));
    // With 400 bytes pending and 160-byte blocks, two blocks go out and 80 bytes wait for the next
    // call.
    while (m_pending.size() >= m_nBlockBytes) {
        if (m_pCallback)
            m_pCallback(reinterpret_cast<unsigned char*>(m_pending.data()), m_nBlockBytes, m_pUser);
        m_pending.remove(0, m_nBlockBytes);
    }
}
