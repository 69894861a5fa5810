#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class QAudioOutput;
class QIODevice;

// Plays 8 kHz mono 16-bit PCM on the PC's default output. Lives on the GUI
// thread; without an output device the samples are dropped.
class AudioSink : public QObject
{
    Q_OBJECT

public:
    AudioSink();
    ~AudioSink() override;

    // Any thread.
    void play(const QByteArray& pcm);
    void release();

private slots:
    void write(const QByteArray& pcm);

private:
    std::unique_ptr<QAudioOutput> m_pOutput;
    QIODevice* m_pDevice = nullptr;
    bool m_bNoDevice = false;
};
