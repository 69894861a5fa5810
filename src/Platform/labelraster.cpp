/*
 * Turns text and picture files into greyscale images on a white background and packs them into the
 * one-bit rows the printer's graphic command takes. render_text and load_picture cap sizes at
 * kMaxDots and return a null image on failure. pack_rows thresholds any image into bits.
 * decode_face turns a face name passed in from C into a QString.
 */
#include "labelraster.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QTextCodec>
#include <QTransform>

namespace {
// Keeps a font request and a picture from turning into an unbounded allocation.
constexpr int kMaxDots = 4000;

bool can_draw()
{
    // Fonts and painting on images need a QGuiApplication; a plain QCoreApplication or no
    // application at all gives false.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
} // namespace

QImage LabelRaster::render_text(const QString& text, const QString& family, int pixelSize, int rotation, bool bold,
                                bool italic, bool underline)
{
    if (text.isEmpty() || pixelSize < 1 || pixelSize > kMaxDots || !can_draw())
        return QImage();
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    // Thermal heads print whole dots: grey edge pixels would only be guessed.
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);
    // Each side is cut at kMaxDots, so very long text is clipped rather than refused.
    const int width = qMin(metrics.horizontalAdvance(text), kMaxDots);
    const int height = qMin(metrics.height(), kMaxDots);
    if (width < 1 || height < 1)
        return QImage();
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Text is drawn on its baseline at the ascent, so the tallest glyphs start at the top row.
        painter.drawText(0, metrics.ascent(), text);
    }
    if (rotation % 360 != 0)
        image = image.transformed(QTransform().rotate(rotation - rotation % 90));
    return image;
}

QImage LabelRaster::load_picture(const QString& path, int width, int height)
{
    QImage image(path);
    if (image.isNull())
        return QImage();
    // A requested size over the limit is refused; with 0 or a negative value in either dimension
    // the file's own size is kept, and that size must then be within the limit.
    if (width > kMaxDots || height > kMaxDots)
        return QImage();
    if (width > 0 && height > 0)
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else if (image.width() > kMaxDots || image.height() > kMaxDots)
        return QImage();
    // Transparent areas are paper, not black.
    QImage flat(image.size(), QImage::Format_Grayscale8);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        // Painting onto the white canvas blends transparent pixels with white.
        painter.drawImage(0, 0, image);
    }
    return flat;
}

QByteArray LabelRaster::pack_rows(const QImage& image, int* widthBytes)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // Each row is padded to whole bytes. Example: width 10 gives 2 bytes per row, with the last 6
    // bits unused.
    const int bytes = (grey.width() + 7) / 8;
    if (widthBytes)
        *widthBytes = bytes;
    // All bits start set; a dark pixel (value below 128) clears its bit, most significant bit
    // first. Example: x 9 clears bit 0x40 of byte 1.
    QByteArray out(bytes * grey.height(), char(0xFF));
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        char* row = out.data() + y * bytes;
        for (int x = 0; x < grey.width(); ++x) {
            if (line[x] < 128)
                row[x / 8] = char(uchar(row[x / 8]) & ~(0x80 >> (x % 8)));
        }
    }
    return out;
}

QString LabelRaster::decode_face(const char* face)
{
    if (!face)
        return QString();
    const QByteArray bytes(face);
    QTextCodec::ConverterState state;
    // UTF-8 is tried first; any invalid byte sends the name to GBK when that codec exists, and to
    // Latin-1 otherwise.
    const QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0)
        return utf8;
    if (QTextCodec* gbk = QTextCodec::codecForName("GBK"))
        return gbk->toUnicode(bytes);
    return QString::fromLatin1(bytes);
}
