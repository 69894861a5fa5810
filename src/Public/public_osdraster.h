#pragma once

#include <QString>
#include <QtGlobal>

// Overlay titles are sent to the camera as 1-bit dot matrices: row-major, rows
// of rowWidth / 8 bytes without padding, top row first, leftmost pixel in bit 7
// of its byte, a set bit for a lit pixel. Qt Gui only; no widgets.

// Family the overlay text is drawn with (mapped to an installed CJK font by the
// fontconfig file shipped with the tool).
inline QString PUBLIC_OsdFontName()
{
    return QStringLiteral("Microsoft YaHei");
}

// Point sizes are turned into pixels at this resolution, whatever the screen
// says, so that a size gives the same matrix on every PC (96 is Windows at 100 %).
constexpr int PUBLIC_OSD_RASTER_DPI = 96;

// One text to rasterise. The caller owns the buffer and clears it; the
// rasteriser only sets bits. The configuration dialog's get_font_dotmatrix
// (QString, void*) passes its untyped request on as this record.
struct PUBLIC_OsdRasterRequest
{
    qint32 fontSize = 0;             // in: point size
    unsigned char* buffer = nullptr; // in: the bit buffer
    qint32 bufferSize = 0;           // in: its size in bytes
    qint32 width = 0;                // out: pixels, a multiple of 8; 0 when nothing was drawn
    qint32 height = 0;               // out: pixels; 0 when nothing was drawn
    qint32 rowWidth = 0;             // out: width rounded up to a multiple of 8
};

// Draws text in one line. Returns -1 when request is null, its buffer is null
// or its size is not above 0 (width, height and row width are then 0 where
// there is a request); 0 otherwise, also when nothing was drawn: an empty
// text, a font size below 1, or a buffer too small for the matrix (logged as
// "iBufSize %d < %d\n").
int PUBLIC_GetFontDotmatrix(const QString& text, PUBLIC_OsdRasterRequest* request);

// As PUBLIC_GetFontDotmatrix for a text whose lines are separated by "\n".
// The matrix is as wide as the widest line and one font height + 1 pixel tall
// per line, empty lines included; the whole text is painted into it at once.
// Logs "iNameWidth %d, iHeight %d\n" with the width and the line height.
int PUBLIC_GetFontDotmatrixMultiline(const QString& text, PUBLIC_OsdRasterRequest* request);
