#pragma once

// Entry points of libtsclib.so, the TSC label printer library the printing code
// loads at run time. Commands are TSPL text; every call returns 1 on success and
// 0 on failure. The port is the one PrinterTransport::configured_port() names,
// whatever openport() is given.

#define LS_PRINTER_API extern "C" __attribute__((visibility("default")))

LS_PRINTER_API int openport(const char* printerName);
LS_PRINTER_API int closeport();
// Sends one command; the line end is added here.
LS_PRINTER_API int sendcommand(const char* command);
// Draws content in the face at fontHeight dots as a bitmap at (x, y). rotation in
// degrees (0, 90, 180, 270); fontStyle 0 normal, 1 italic, 2 bold, 3 bold italic.
LS_PRINTER_API int windowsfont(int x, int y, int fontHeight, int rotation, int fontStyle, int fontUnderline,
                               const char* faceName, const char* content);
// PRINT set,copy. Returns 0 as well when anything sent since openport was lost.
LS_PRINTER_API int printlabel(const char* set, const char* copy);
LS_PRINTER_API int clearbuffer();
