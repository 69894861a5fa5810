#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Text and pictures turned into the 1-bit dot rows that label printers take as
// graphics (TSPL BITMAP, PPLB GW).
class LabelRaster
{
public:
    // Draws text in the given family at pixelSize dots without anti-aliasing,
    // rotated clockwise by 0, 90, 180 or 270 degrees. A null image when there is
    // nothing to draw or no GUI application to draw with.
    static QImage render_text(const QString& text, const QString& family, int pixelSize, int rotation, bool bold,
                              bool italic, bool underline);

    // The picture file scaled to width x height dots (a size below 1 keeps the
    // picture's own), thresholded to black and white. Null when unreadable.
    static QImage load_picture(const QString& path, int width, int height);

    // Rows of 1 bit per dot, first dot in the high bit, rows padded to whole bytes.
    // Black dots are 0 bits: both printer languages print where a bit is clear.
    static QByteArray pack_rows(const QImage& image, int* widthBytes);

    // A face name as the printer libraries receive it: UTF-8, or GBK for the
    // Chinese family names of the label layouts.
    static QString decode_face(const char* face);
};
