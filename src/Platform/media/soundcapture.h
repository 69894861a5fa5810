#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class QAudioInput;
class QIODevice;
class QTimer;

// The capture itself: lives on a thread of its own, reads 16-bit samples from
// the input device (or makes a test tone), encodes them to µ-law and hands
// out blocks of blockBytes through the callback.
class SoundCapture : public QObject
{
    Q_OBJECT

public:
    using Callback = void (*)(unsigned char* data, int length, void* user);

    SoundCapture(int blockBytes, bool tone, Callback callback, void* user);
    ~SoundCapture() override;

    static bool tone_requested();
    static bool input_available();

public slots:
    bool start();
    void stop();

private slots:
    void read_input();
    void make_tone();

private:
    void take_samples(const char* data, qint64 bytes);

    const int m_nBlockBytes;
    const bool m_bTone;
    const Callback m_pCallback;
    void* const m_pUser;
    std::unique_ptr<QAudioInput> m_pInput;
    QIODevice* m_pDevice = nullptr;
    QTimer* m_pToneTimer = nullptr;
    qint64 m_nToneSamples = 0;
    qint64 m_nToneStartMs = 0;
    QByteArray m_pending;
};
