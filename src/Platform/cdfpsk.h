#pragma once

// Entry points of libcdfpsk.so, the Postek label printer library the printing
// code loads at run time. Commands are PPLB, Postek's EPL-compatible language.
// Every call returns 0 on success or one of the codes below. The port is the one
// PrinterTransport::configured_port() names, whatever OpenPort() is given.

#define LS_PRINTER_API extern "C" __attribute__((visibility("default")))

enum PtkResult
{
    kPtkOk = 0,
    kPtkPortUnavailable = 1, // no port configured, or it cannot be opened
    kPtkNotOpen = 2,         // a call before OpenPort or after ClosePort
    kPtkWriteFailed = 3,     // the printer did not take everything sent
    kPtkBadArgument = 4,     // missing text, a line break inside a field, ...
    kPtkNoPicture = 5,       // a picture file that cannot be read
    kPtkCannotRender = 6,    // text cannot be drawn (no fonts without a GUI application)
};

LS_PRINTER_API int OpenPort(int port);
LS_PRINTER_API int ClosePort();
// State of the connection: 0 while everything sent since OpenPort went through.
LS_PRINTER_API int PTK_FeedBack();
LS_PRINTER_API int PTK_ClearBuffer();
LS_PRINTER_API int PTK_SetLabelHeight(unsigned int height, unsigned int gap, int offset, int reserved);
LS_PRINTER_API int PTK_SetLabelWidth(unsigned int width);
LS_PRINTER_API int PTK_SetDarkness(unsigned int darkness);
LS_PRINTER_API int PTK_SetCoordinateOrigin(unsigned int x, unsigned int y);
// Accepted for compatibility; text is drawn as graphics with the face's own spacing.
LS_PRINTER_API int PTK_SetFontGap(int gap);
// QR code: maxVersion 0 chooses the size itself; errorLevel 0 L, 1 M, 2 Q, 3 H;
// mask 8 lets the printer choose.
LS_PRINTER_API int PTK_DrawBar2D_QREx(unsigned int x, unsigned int y, unsigned int maxVersion, unsigned int scale,
                                      unsigned int rotation, unsigned int errorLevel, unsigned int mask,
                                      const char* name, const char* data);
// Text in a font of the system, drawn as graphics. direction 1 upright, 2, 3, 4
// turned by 90, 180, 270 degrees; weight 700 and above is bold.
LS_PRINTER_API int PTK_DrawTextTrueTypeW(int x, int y, int fontHeight, int fontWidth, const char* faceName,
                                         int direction, int weight, int italic, int underline, int strikeOut,
                                         const char* name, const char* data);
LS_PRINTER_API int PTK_DrawLineOr(unsigned int x, unsigned int y, unsigned int width, unsigned int height);
// A picture file scaled to width x height dots (0 keeps its size; ratio is unused).
LS_PRINTER_API int PTK_AnyGraphicsPrint(unsigned int x, unsigned int y, const char* name, const char* path, float ratio,
                                        unsigned int width, unsigned int height, unsigned int direction);
// B command: barcode selects the symbology ("1" Code 128), humanReadable 'B' or 'N'.
LS_PRINTER_API int PTK_DrawBarcode(unsigned int x, unsigned int y, unsigned int rotation, const char* barcode,
                                   unsigned int narrow, unsigned int wide, unsigned int height, char humanReadable,
                                   const char* data);
LS_PRINTER_API int PTK_PrintLabel(unsigned int sets, unsigned int copies);
