#pragma once

#include "cdfpsk.h"
#include "public_labelconfig.h"
#include "tsclib.h"

#include <QByteArray>
#include <QString>

// Shared by the printing routes: the entry points of the printer libraries and
// the content rules every route follows.

struct LabelPrinterLibs
{
    // TSC
    decltype(&::openport) openport = nullptr;
    decltype(&::closeport) closeport = nullptr;
    decltype(&::sendcommand) sendcommand = nullptr;
    decltype(&::windowsfont) windowsfont = nullptr;
    decltype(&::printlabel) printlabel = nullptr;
    decltype(&::clearbuffer) clearbuffer = nullptr;
    // Postek
    decltype(&::OpenPort) OpenPort = nullptr;
    decltype(&::ClosePort) ClosePort = nullptr;
    decltype(&::PTK_FeedBack) PTK_FeedBack = nullptr;
    decltype(&::PTK_ClearBuffer) PTK_ClearBuffer = nullptr;
    decltype(&::PTK_SetLabelHeight) PTK_SetLabelHeight = nullptr;
    decltype(&::PTK_SetLabelWidth) PTK_SetLabelWidth = nullptr;
    decltype(&::PTK_SetDarkness) PTK_SetDarkness = nullptr;
    decltype(&::PTK_SetCoordinateOrigin) PTK_SetCoordinateOrigin = nullptr;
    decltype(&::PTK_SetFontGap) PTK_SetFontGap = nullptr;
    decltype(&::PTK_DrawBar2D_QREx) PTK_DrawBar2D_QREx = nullptr;
    decltype(&::PTK_DrawTextTrueTypeW) PTK_DrawTextTrueTypeW = nullptr;
    decltype(&::PTK_DrawLineOr) PTK_DrawLineOr = nullptr;
    decltype(&::PTK_AnyGraphicsPrint) PTK_AnyGraphicsPrint = nullptr;
    decltype(&::PTK_DrawBarcode) PTK_DrawBarcode = nullptr;
    decltype(&::PTK_PrintLabel) PTK_PrintLabel = nullptr;

    bool tscReady = false;    // every TSC entry point resolved
    bool postekReady = false; // every Postek entry point the route calls resolved
};

extern LabelPrinterLibs gLabelPrinterLibs;

// Items of the current print that were left out, including layout entries
// that could not be read; print_label turns a non-zero count into
// kLabelPrintItemFailed once the route has printed.
extern int gLabelItemFailures;
void label_item_failed(int index, const LabelItem& item, const char* reason);

// GBK bytes of the Chinese name of the SimHei face, as both libraries take it.
extern const char kLabelFaceName[];

QString label_qr_content(const QString& sn, const QString& qrText);
// Empty when the item has nothing to print.
QString label_barcode_content(const LabelItem& item, const QString& sn, const QString& iccid);
QString label_sn_text(const QString& sn);
// Strings handed to the printer libraries: UTF-8, the code page of the system.
QByteArray label_bytes(const QString& text);
// Content that would break out of a quoted command field.
bool label_has_control(const QByteArray& bytes);
