/*
 * Implements the printer library calls as TSPL text lines written to one PrinterTransport that
 * lives for the whole process. openport must therefore come before the other calls, and every
 * result reflects that shared port. send_line adds CRLF to each line.
 */
#include "tsclib.h"

#include "labelraster.h"
#include "printertransport.h"

#include <QDebug>

namespace {
PrinterTransport& port()
{
    static PrinterTransport transport;
    return transport;
}

bool send_line(const QByteArray& line)
{
    return port().write(line + "\r\n");
}

// Only ASCII digits, at least one, so the PRINT line carries exactly two numeric fields and
// nothing else.
bool is_number(const char* text)
{
    if (!text || !*text)
        return false;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}
} // namespace

int openport(const char* /*printerName*/)
{
    const QString name = PrinterTransport::configured_port();
    if (port().open(name))
        return 1;
    qWarning() << "label printer port cannot be opened:" << name;
    return 0;
}

int closeport()
{
    port().close();
    return 1;
}

int sendcommand(const char* command)
{
    if (!command)
        return 0;
    return send_line(QByteArray(command)) ? 1 : 0;
}

int windowsfont(int x, int y, int fontHeight, int rotation, int fontStyle, int fontUnderline, const char* faceName,
                const char* content)
{
    const QString text = QString::fromUtf8(content ? content : "");
    if (text.isEmpty())
        return 1;
    // Bit 1 and bit 0 of fontStyle go in as separate flags, so style 3 sets both; any non-zero
    // fontUnderline counts as underlined.
    const QImage image = LabelRaster::render_text(text, LabelRaster::decode_face(faceName), fontHeight, rotation,
                                                  fontStyle & 2, fontStyle & 1, fontUnderline != 0);
    if (image.isNull())
        return 0;
    int widthBytes = 0;
    const QByteArray dots = LabelRaster::pack_rows(image, &widthBytes);
    // Mode 1 (OR) keeps what other items already put under the text's box.
    const QByteArray head =
        QStringLiteral("BITMAP %1,%2,%3,%4,1,").arg(x).arg(y).arg(widthBytes).arg(image.height()).toLatin1();
    return send_line(head + dots) ? 1 : 0;
}

int printlabel(const char* set, const char* copy)
{
    if (!is_number(set) || !is_number(copy))
        return 0;
    if (!send_line(QByteArray("PRINT ") + set + ',' + copy))
        return 0;
    // The failure mark is kept until the next open, so a command lost earlier makes the print fail
    // even when this line went through.
    return port().healthy() ? 1 : 0;
}

int clearbuffer()
{
    return send_line("CLS") ? 1 : 0;
}
