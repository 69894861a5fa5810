/*
 * Turns each exported printer call into one PPLB command line and sends it over a single
 * process-wide PrinterTransport. Every command goes through send_line, which refuses to write
 * while the port is closed and appends CR LF. Text and pictures are first made into images by
 * LabelRaster and then sent as a GW graphic. OpenPort must come first, because until then every
 * command returns kPtkNotOpen. PTK_PrintLabel ends a label and then also checks the transport's
 * health.
 */
#include "cdfpsk.h"

#include "labelraster.h"
#include "printertransport.h"

#include <QDebug>

namespace {
// The transport is a function-local static, so it is created on first use and shared by every
// entry point; whether it is open is the only state kept between calls.
PrinterTransport& port()
{
    static PrinterTransport transport;
    return transport;
}

int send_line(const QByteArray& line)
{
    if (!port().is_open())
        return kPtkNotOpen;
    // Each command ends with CR LF, and a write the transport reports as failed becomes
    // kPtkWriteFailed. Example: send_line("N") writes N followed by CR LF.
    return port().write(line + "\r\n") ? kPtkOk : kPtkWriteFailed;
}

// A quoted PPLB field: a quote or backslash is escaped, a line break would end
// the command early and is refused.
bool quoted(const char* data, QByteArray* out)
{
    // A null or empty field is refused, so every barcode and QR call needs at least one character.
    // Example: the input a"b becomes "a\"b" with the surrounding quotes.
    if (!data || !*data)
        return false;
    QByteArray q("\"");
    for (const char* c = data; *c; ++c) {
        if (*c == '\r' || *c == '\n')
            return false;
        if (*c == '"' || *c == '\\')
            q += '\\';
        q += *c;
    }
    *out = q + '"';
    return true;
}

// Packs the image into one-bit rows and sends GW x,y,bytes-per-row,height followed by the raw bits
// on the same line. Example: a 20x10 image gives widthBytes 3 and 30 data bytes.
int send_graphic(unsigned int x, unsigned int y, const QImage& image)
{
    int widthBytes = 0;
    const QByteArray dots = LabelRaster::pack_rows(image, &widthBytes);
    return send_line(QByteArray("GW") + QByteArray::number(x) + ',' + QByteArray::number(y) + ',' +
                     QByteArray::number(widthBytes) + ',' + QByteArray::number(image.height()) + ',' + dots);
}
} // namespace

int OpenPort(int /*port*/)
{
    const QString name = PrinterTransport::configured_port();
    // The int argument is ignored; the port name comes from configuration, and a failure is logged
    // with that name.
    if (port().open(name))
        return kPtkOk;
    qWarning() << "label printer port cannot be opened:" << name;
    return kPtkPortUnavailable;
}

int ClosePort()
{
    port().close();
    return kPtkOk;
}

int PTK_FeedBack()
{
    if (!port().is_open())
        return kPtkNotOpen;
    // Nothing is sent to the printer; only the health the open transport reports is returned.
    return port().healthy() ? kPtkOk : kPtkWriteFailed;
}

int PTK_ClearBuffer()
{
    return send_line("N");
}

int PTK_SetLabelHeight(unsigned int height, unsigned int gap, int offset, int /*reserved*/)
{
    QByteArray line = "Q" + QByteArray::number(height) + ',' + QByteArray::number(gap);
    // A zero offset is left out, a positive one gets an explicit plus sign, and a negative one
    // carries its own minus. Example: 400, 24, -8 gives Q400,24,-8, and 400, 24, 8 gives
    // Q400,24,+8.
    if (offset != 0)
        line += (offset > 0 ? ",+" : ",") + QByteArray::number(offset);
    return send_line(line);
}

int PTK_SetLabelWidth(unsigned int width)
{
    return send_line("q" + QByteArray::number(width));
}

int PTK_SetDarkness(unsigned int darkness)
{
    return send_line("D" + QByteArray::number(darkness));
}

int PTK_SetCoordinateOrigin(unsigned int x, unsigned int y)
{
    return send_line("R" + QByteArray::number(x) + ',' + QByteArray::number(y));
}

int PTK_SetFontGap(int /*gap*/)
{
    // No PPLB command is sent for the gap; the call only reports whether the port is open.
    return port().is_open() ? kPtkOk : kPtkNotOpen;
}

int PTK_DrawBar2D_QREx(unsigned int x, unsigned int y, unsigned int /*maxVersion*/, unsigned int scale,
                       unsigned int /*rotation*/, unsigned int errorLevel, unsigned int /*mask*/, const char* /*name*/,
                       const char* data)
{
    QByteArray field;
    // The data must quote and the module scale must lie in 1..99; maxVersion, rotation, mask and
    // name are never sent.
    if (!quoted(data, &field) || scale < 1 || scale > 99)
        return kPtkBadArgument;
    static const char kLevels[] = {'L', 'M', 'Q', 'H'};
    // errorLevel indexes L, M, Q, H, and any value of 4 or more falls back to M. Example: 2 gives
    // eQ.
    const char level = errorLevel < 4 ? kLevels[errorLevel] : 'M';
    // Example: x 10, y 20, scale 4, errorLevel 1 and data ABC give b10,20,Q,m2,s4,eM,"ABC".
    return send_line("b" + QByteArray::number(x) + ',' + QByteArray::number(y) + ",Q,m2,s" + QByteArray::number(scale) +
                     ",e" + level + ',' + field);
}

int PTK_DrawTextTrueTypeW(int x, int y, int fontHeight, int /*fontWidth*/, const char* faceName, int direction,
                          int weight, int italic, int underline, int /*strikeOut*/, const char* /*name*/,
                          const char* data)
{
    // Negative coordinates are refused here, before the casts to unsigned further down.
    if (!data || x < 0 || y < 0)
        return kPtkBadArgument;
    const QString text = QString::fromUtf8(data);
    // Empty text draws nothing but still reports a closed port.
    if (text.isEmpty())
        return port().is_open() ? kPtkOk : kPtkNotOpen;
    // direction 1..4 maps to 0, 90, 180 or 270 degrees, and any other value draws upright.
    // Example: 3 gives (3-1)*90 = 180.
    const int rotation = (direction >= 1 && direction <= 4) ? (direction - 1) * 90 : 0;
    const QImage image = LabelRaster::render_text(text, LabelRaster::decode_face(faceName), fontHeight, rotation,
                                                  weight >= 700, italic != 0, underline != 0);
    // A null image means the text could not be drawn, which includes running without a GUI
    // application.
    if (image.isNull())
        return kPtkCannotRender;
    return send_graphic(static_cast<unsigned int>(x), static_cast<unsigned int>(y), image);
}

int PTK_DrawLineOr(unsigned int x, unsigned int y, unsigned int width, unsigned int height)
{
    return send_line("LO" + QByteArray::number(x) + ',' + QByteArray::number(y) + ',' + QByteArray::number(width) +
                     ',' + QByteArray::number(height));
}

int PTK_AnyGraphicsPrint(unsigned int x, unsigned int y, const char* /*name*/, const char* path, float /*ratio*/,
                         unsigned int width, unsigned int height, unsigned int /*direction*/)
{
    if (!path || !*path)
        return kPtkBadArgument;
    const QImage image =
        LabelRaster::load_picture(QString::fromUtf8(path), static_cast<int>(width), static_cast<int>(height));
    // Both an unreadable file and a size over the raster limit come back as a null image here.
    if (image.isNull())
        return kPtkNoPicture;
    return send_graphic(x, y, image);
}

int PTK_DrawBarcode(unsigned int x, unsigned int y, unsigned int rotation, const char* barcode, unsigned int narrow,
                    unsigned int wide, unsigned int height, char humanReadable, const char* data)
{
    QByteArray field;
    // The symbology and the quoted data must be non-empty and humanReadable must be B or N;
    // narrow, wide and height are passed through unchecked.
    if (!barcode || !*barcode || !quoted(data, &field) || (humanReadable != 'B' && humanReadable != 'N'))
        return kPtkBadArgument;
    return send_line("B" + QByteArray::number(x) + ',' + QByteArray::number(y) + ',' + QByteArray::number(rotation) +
                     ',' + QByteArray(barcode) + ',' + QByteArray::number(narrow) + ',' + QByteArray::number(wide) +
                     ',' + QByteArray::number(height) + ',' + humanReadable + ',' + field);
}

int PTK_PrintLabel(unsigned int sets, unsigned int copies)
{
    const int rc = send_line("P" + QByteArray::number(sets) + ',' + QByteArray::number(copies));
    // The print command itself must be accepted first; after that the transport's health decides,
    // so a failure noticed after the write still returns kPtkWriteFailed.
    if (rc != kPtkOk)
        return rc;
    return port().healthy() ? kPtkOk : kPtkWriteFailed;
}
