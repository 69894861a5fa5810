#include "public_osdraster.h"

#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <climits>

namespace {
// QImage keeps its resolution in dots per metre.
constexpr int kDotsPerMetre = int(PUBLIC_OSD_RASTER_DPI / 0.0254 + 0.5);

QImage raster_image(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(kDotsPerMetre);
    image.setDotsPerMeterY(kDotsPerMetre);
    return image;
}

QFont osd_font(int pointSize)
{
    QFont font(PUBLIC_OsdFontName());
    font.setPointSize(pointSize);
    return font;
}

// Measured at the raster resolution, so the sizes match what gets painted.
QFontMetrics raster_metrics(const QFont& font)
{
    const QImage probe = raster_image(1, 1);
    return QFontMetrics(font, &probe);
}

// White on opaque black with the painter's defaults; every pixel that is not
// exactly black, antialiased edges included, becomes a lit bit.
void draw_into(const QString& text, const QFont& font, int rowWidth, int height, unsigned char* buffer)
{
    QImage image = raster_image(rowWidth, height);
    image.fill(qRgb(0, 0, 0));
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255));
        painter.drawText(QRect(0, 0, rowWidth, height), Qt::AlignLeft | Qt::AlignTop, text);
    }
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const qint64 rowStart = qint64(rowWidth) * y;
        for (int x = 0; x < rowWidth; ++x) {
            if (line[x] == black)
                continue;
            const qint64 bit = rowStart + x;
            buffer[bit / 8] |= static_cast<unsigned char>(0x80u >> (bit % 8));
        }
    }
}

int rasterise(const QString& text, PUBLIC_OsdRasterRequest* request, bool multiline)
{
    if (!request)
        return -1;
    request->width = 0;
    request->height = 0;
    request->rowWidth = 0;
    if (!request->buffer || request->bufferSize <= 0)
        return -1;
    // Qt would quietly fall back to its default size for these.
    if (request->fontSize < 1)
        return 0;

    const QFont font = osd_font(request->fontSize);
    const QFontMetrics metrics = raster_metrics(font);
    int lines = 1;
    int textWidth = 0;
    if (multiline) {
        const QStringList parts = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
        if (parts.size() >= 2) {
            lines = parts.size();
            for (const QString& part : parts)
                textWidth = std::max(textWidth, metrics.horizontalAdvance(part));
        } else {
            textWidth = metrics.horizontalAdvance(text);
        }
    } else {
        textWidth = metrics.horizontalAdvance(text);
    }
    if (textWidth <= 0)
        return 0;

    const int lineHeight = metrics.height() + 1;
    const int rowWidth = (textWidth + 7) / 8 * 8;
    if (multiline)
        qDebug("iNameWidth %d, iHeight %d\n", textWidth, lineHeight);
    // 64 bits: a long text at a large size must fail the size check, not wrap.
    const qint64 needed = qint64(rowWidth) * lineHeight * lines / 8;
    if (request->bufferSize < needed) {
        qDebug("iBufSize %d < %d\n", request->bufferSize, int(std::min<qint64>(needed, INT_MAX)));
        return 0;
    }

    const int height = lineHeight * lines;
    draw_into(text, font, rowWidth, height, request->buffer);
    request->width = rowWidth;
    request->height = height;
    request->rowWidth = rowWidth;
    return 0;
}
} // namespace

int PUBLIC_GetFontDotmatrix(const QString& text, PUBLIC_OsdRasterRequest* request)
{
    return rasterise(text, request, false);
}

int PUBLIC_GetFontDotmatrixMultiline(const QString& text, PUBLIC_OsdRasterRequest* request)
{
    return rasterise(text, request, true);
}
