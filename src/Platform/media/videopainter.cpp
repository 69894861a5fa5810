/*
 * Paints decoded pictures into a Qt widget found from a native window handle by filtering that
 * widget's paint events. The constructor moves the painter to the GUI thread and queues attach().
 * post_frame() stores the newest picture under m_mutex and queues a single show_latest(), which
 * moves it into m_current and asks for a repaint. The filter then draws m_current letterboxed in
 * black. release() queues detach() ahead of deleteLater(), so the widget regains its own painting
 * before the painter is deleted.
 */
#include "videopainter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QPainter>

VideoPainter::VideoPainter(uintptr_t window, PaintNotice onPaint) : m_nWindow(window), m_onPaint(std::move(onPaint))
{
    // attach is queued rather than called, so QWidget::find and the filter install run on the GUI
    // thread.
    moveToThread(QCoreApplication::instance()->thread());
    QMetaObject::invokeMethod(this, "attach", Qt::QueuedConnection);
}

VideoPainter::~VideoPainter()
{
    detach();
}

void VideoPainter::attach()
{
    QWidget* widget = QWidget::find(WId(m_nWindow));
    // With no matching widget, the painter stays unattached and posted pictures are never painted.
    if (!widget) {
        qWarning() << "video: no widget for window handle" << m_nWindow;
        return;
    }
    m_pWidget = widget;
    m_nWidth = widget->width();
    m_nHeight = widget->height();
    widget->installEventFilter(this);
    // Opaque painting stops Qt from filling the background under every frame, because the filter
    // covers the whole area.
    widget->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void VideoPainter::detach()
{
    if (!m_pWidget)
        return;
    m_pWidget->removeEventFilter(this);
    m_pWidget->setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The repaint after dropping the opaque flag lets the widget paint over the last picture.
    m_pWidget->update();
    m_pWidget.clear();
}

void VideoPainter::release()
{
    QMetaObject::invokeMethod(this, "detach", Qt::QueuedConnection);
    deleteLater();
}

void VideoPainter::post_frame(const QImage& image, const QSize& picture)
{
    QMutexLocker lock(&m_mutex);
    m_latest = image;
    m_latestPicture = picture;
    // Only one show_latest is queued at a time, so a later post before it runs just replaces
    // m_latest.
    if (m_bPending)
        return;
    m_bPending = true;
    QMetaObject::invokeMethod(this, "show_latest", Qt::QueuedConnection);
}

void VideoPainter::show_latest()
{
    {
        QMutexLocker lock(&m_mutex);
        m_current = m_latest;
        m_currentPicture = m_latestPicture;
        // Dropping m_latest stops it sharing image data, so the decoder's isDetached() check can
        // reuse that pooled image sooner.
        m_latest = QImage();
        m_bPending = false;
    }
    if (m_pWidget)
        m_pWidget->update();
}

QSize VideoPainter::display_size(const QSize& sourceSize) const
{
    const QSize area(m_nWidth.load(), m_nHeight.load());
    if (area.isEmpty() || sourceSize.isEmpty())
        return sourceSize;
    return sourceSize.scaled(area, Qt::KeepAspectRatio);
}

bool VideoPainter::eventFilter(QObject* watched, QEvent* event)
{
    // The size is recorded on every resize, picture or not, so display_size() can read it from
    // other threads.
    if (watched == m_pWidget && event->type() == QEvent::Resize) {
        m_nWidth = m_pWidget->width();
        m_nHeight = m_pWidget->height();
    }
    if (watched != m_pWidget || event->type() != QEvent::Paint || m_current.isNull())
        return QObject::eventFilter(watched, event);
    QPainter painter(m_pWidget);
    const QRect area = m_pWidget->rect();
    // The decoded size sets the shape because m_current may be thinned. A 1920x1080 picture in an
    // 800x600 widget shows at 800x450, centred between 75-pixel bars.
    QSize size = m_currentPicture.isEmpty() ? m_current.size() : m_currentPicture;
    size.scale(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(area.center());
    // Only the bars around the picture need the background.
    const QRegion bars = QRegion(area).subtracted(QRegion(target));
    for (const QRect& bar : bars)
        painter.fillRect(bar, Qt::black);
    // An image that is already the target size is drawn unscaled.
    if (target.size() == m_current.size())
        painter.drawImage(target.topLeft(), m_current);
    else
        painter.drawImage(target, m_current);
    if (m_onPaint)
        m_onPaint();
    // Returning true marks the paint as handled, so the widget's own paintEvent does not draw over
    // the picture.
    return true;
}
