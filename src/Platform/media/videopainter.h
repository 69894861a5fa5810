#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>

// Paints the newest decoded picture into the widget behind a native window
// handle. Lives on the GUI thread; the decoder posts pictures from its own
// thread and only the newest one waits, so a slow screen drops pictures
// instead of queueing them.
class VideoPainter : public QObject
{
    Q_OBJECT

public:
    using PaintNotice = std::function<void()>;

    // Call on any thread; the painter moves itself to the GUI thread.
    VideoPainter(uintptr_t window, PaintNotice onPaint);
    ~VideoPainter() override;

    // Any thread. picture: the decoded picture's own size, which sets the shape
    // it is shown in (the image may hold it at a lower resolution).
    void post_frame(const QImage& image, const QSize& picture);
    // Any thread: the size a picture of sourceSize is shown at (aspect kept),
    // so the decoder converts straight to it; sourceSize before the widget is known.
    QSize display_size(const QSize& sourceSize) const;
    // Any thread: stop painting, give the widget back and delete the painter.
    void release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void attach();
    void show_latest();
    void detach();

private:
    const uintptr_t m_nWindow;
    const PaintNotice m_onPaint;
    QPointer<QWidget> m_pWidget;
    std::atomic<int> m_nWidth{0};
    std::atomic<int> m_nHeight{0};
    QMutex m_mutex;
    QImage m_latest;
    QSize m_latestPicture;
    bool m_bPending = false;
    QImage m_current;
    QSize m_currentPicture;
};
